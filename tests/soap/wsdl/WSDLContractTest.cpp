// The comparison of a WSDL document with a small interface of its own: what
// the registries say (style, use, external names, namespaces) decides what
// is expected, and the document is read the way other stacks write it.
#include "soap/wsdl/WSDLContract.h"

#include "soap/remotable/InvRegistry.h"
#include "soap/remotable/Property.h"
#include "soap/remotable/RemClassRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Document() spells this namespace and the next one out in its text, so a change to either has to
// be made there as well.
constexpr char TypesNs[] = "urn:stock-types";
constexpr char IntfNs[] = "urn:stock";

// The order of the fields counts: the document puts id in the base type keyed and name and count
// in the extension, so count comes third, and the expected lines call it field 3.
class stockItem : public soap::TRemotable {
#define stockItem_FIELDS(P) P(std::string, id) P(std::string, name) P(soap::Integer, count)
    SOAP_REMOTABLE(stockItem, stockItem_FIELDS)
};

// Move takes item as a constant and count as a Var parameter and returns a Boolean. The document
// mirrors this: count is a part of both messages, item only of "in", and the result is the part
// "return" of "out".
const soap::TIntfMetaData& Literal()
{
    // Static, so each call gives the same object: Register() enters it in the registry and Lines()
    // passes its address to the comparison.
    static const soap::TIntfMetaData meta{
        "IStockLiteral",
        "{5D1F1E0C-0000-4000-8000-00000000A001}",
        {soap::TIntfMethEntry{"Move",
                              0,
                              {soap::TIntfParamEntry{"item", soap::TParamMode::Const, &stockItem::StaticType()},
                               soap::TIntfParamEntry{"count", soap::TParamMode::Var, &soap::IntegerType()}},
                              &soap::BooleanType()}}};
    return meta;
}

// Called by Lines() once per case, so the same registrations are repeated with equal arguments.
void Register()
{
    soap::RemClassRegistry().RegisterXSClass(stockItem::StaticType(), TypesNs, "stockItem", "");
    soap::InvRegistry().RegisterInterface(Literal(), IntfNs, "", "", "");
    // This option is where the expected style "document" comes from, which the rpc case
    // contradicts.
    soap::InvRegistry().RegisterInvokeOptions(Literal(), soap::ioDocument | soap::ioLiteral);
    // The document knows the operation only as MoveStock, and the drift lines use that name too,
    // not Move.
    soap::InvRegistry().RegisterExternalMethName(Literal(), "Move", "MoveStock");
}

// A document/literal description of Literal() with a base type for the
// item's id, prefixes of its own and a type reference with an undeclared
// prefix in `countType`.
std::string Document(const std::string& countType = "x:int", const std::string& style = "document")
{
    // The raw string is cut in two places to let the arguments in. countType goes only into the
    // schema's field; the message parts named count keep x:int, so a changed type shows up as one
    // difference and not three.
    return R"(<?xml version="1.0"?>
<w:definitions xmlns:w="http://schemas.xmlsoap.org/wsdl/" xmlns:s="http://schemas.xmlsoap.org/wsdl/soap/"
    xmlns:x="http://www.w3.org/2001/XMLSchema" xmlns:t="urn:stock-types" targetNamespace="urn:stock" xmlns:i="urn:stock">
  <w:types>
    <x:schema targetNamespace="urn:stock-types">
      <x:complexType name="keyed"><x:sequence><x:element name="id" type="x:string"/></x:sequence></x:complexType>
      <x:complexType name="stockItem">
        <x:complexContent><x:extension base="t:keyed"><x:sequence>
          <x:element name="name" type="x:string"/><x:element name="count" type=")" +
           countType + R"("/>
        </x:sequence></x:extension></x:complexContent>
      </x:complexType>
    </x:schema>
  </w:types>
  <w:message name="in"><w:part name="item" type="t:stockItem"/><w:part name="count" type="x:int"/></w:message>
  <w:message name="out"><w:part name="return" type="x:boolean"/><w:part name="count" type="x:int"/></w:message>
  <w:portType name="P"><w:operation name="MoveStock"><w:input message="i:in"/><w:output message="i:out"/></w:operation></w:portType>
  <w:binding name="B" type="i:P">
    <s:binding style=")" +
           style + R"(" transport="http://schemas.xmlsoap.org/soap/http"/>
    <w:operation name="MoveStock">
      <s:operation soapAction="urn:stock#MoveStock"/>
      <w:input><s:body use="literal" namespace="urn:stock"/></w:input>
      <w:output><s:body use="literal" namespace="urn:stock"/></w:output>
    </w:operation>
  </w:binding>
  <w:service name="Stock"><w:port name="StockPort" binding="i:B"><s:address location="https://h/stock"/></w:port></w:service>
</w:definitions>)";
}

std::vector<std::string> Lines(const std::string& document)
{
    Register();
    const soap::TSOAPDocument wsdl(document);
    std::vector<std::string> lines;
    for (const soap::TWSDLDifference& d :
         soap::CompareWSDLContract(wsdl, {&Literal(), "Stock", "StockPort", "/stock", {}}))
        lines.push_back(std::string(d.IsNote ? "note" : "drift") + " | " + d.Group + " | " + d.Where + " | " +
                        d.Expected + " | " + d.Found);
    return lines;
}

TEST(WSDLContract, ExpectationsComeFromTheRegistries)
{
    struct Case {
        const char* Name;
        std::string Document;
        std::vector<std::string> Lines;
    };
    // Each changed description differs from the matching one in a single place and yields a single
    // line. An undeclared prefix is reported as a difference, with the prefix in place of a
    // namespace, and does not end the comparison.
    const Case cases[] = {
        {"matching document/literal description with a base type", Document(), {}},
        {"rpc where the registration says document",
         Document("x:int", "rpc"),
         {"drift | operation MoveStock | style | \"document\" | \"rpc\""}},
        {"undeclared prefix",
         Document("zz:int"),
         {"drift | type {urn:stock-types}stockItem | field 3 \"count\" | type xs:int | type {(undeclared prefix zz)}int"}},
        {"another type",
         Document("x:long"),
         {"drift | type {urn:stock-types}stockItem | field 3 \"count\" | type xs:int | type xs:long"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Whole lists are compared, so a surplus note fails a case just as a missing drift does.
        EXPECT_EQ(Lines(c.Document), c.Lines);
    }
}

TEST(WSDLContract, DocumentsOtherThanWSDL11AreRefused)
{
    Register();
    for (const char* text : {"<definitions/>", "<description xmlns=\"http://www.w3.org/ns/wsdl\"/>"}) {
        SCOPED_TRACE(text);
        const soap::TSOAPDocument document(text);
        EXPECT_THROW(soap::CompareWSDLContract(document, {&Literal(), "Stock", "StockPort", "", {}}), soap::ENotWSDL);
    }
}

} // namespace
