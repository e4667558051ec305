#include "soap/message/ResponseDecoder.h"

#include "soap/base/Exceptions.h"
#include "soap/message/MessageReader.h"
#include "soap/message/Recording.h"
#include "soap/remotable/Property.h"
#include "soap/remotable/RemClassRegistry.h"
#include "soap/remotable/RemotableXS.h"
#include "soap/xml/SOAPDocument.h"
#include "soap/remotable/XSDecimal.h"
#include "tests/support/TreeReader.h"
#include "tests/support/ValueDump.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using soap::TTypeKind;

// Class and field names are this file's own: the field accessors of
// same-named classes in other test files can be merged by the linker.

class decLeaf : public soap::TRemotable {
#define decLeaf_FIELDS(P) P(std::string, code) P(std::string, text)
    SOAP_REMOTABLE(decLeaf, decLeaf_FIELDS)
};

class decPart : public soap::TRemotable {
#define decPart_FIELDS(P) P(std::string, code) P(std::string, text) P(soap::TArrayOf<decLeaf>, leaves)
    SOAP_REMOTABLE(decPart, decPart_FIELDS)
};

class decReply : public soap::TRemotable {
#define decReply_FIELDS(P)                                                                         \
    P(std::string, id) P(std::string, note) P(soap::Integer, count) P(soap::Boolean, flag)                \
        P(soap::TXSDecimal, amount) P(decPart, first) P(soap::TArrayOf<decPart>, parts) P(std::string, kind_)
    SOAP_REMOTABLE(decReply, decReply_FIELDS)
};

// Its property's element name is registered by a test, between messages.
class decMemo : public soap::TRemotable {
#define decMemo_FIELDS(P) P(std::string, text_)
    SOAP_REMOTABLE(decMemo, decMemo_FIELDS)
};

// An object of a chain of classes built at run time, each level's `next`
// holding an object of the level below: deeper than any class written out.
class chainLink : public soap::TRemotable {
public:
    std::string name;
    soap::TOwnedBase next;
    const soap::TTypeInfo& Type() const override;
};

enum Method { Status, Fetch, Chain, Memo };
constexpr int ChainLength = 300;

// ChainTypes()[i] is the class of level i; level 0 has no `next`.
const std::vector<soap::TTypeInfo>& ChainTypes()
{
    static std::vector<std::array<soap::TFieldInfo, 2>> fields(ChainLength);
    static const std::vector<soap::TTypeInfo> types = [] {
        std::vector<soap::TTypeInfo> t;
        t.reserve(ChainLength);
        for (int i = 0; i < ChainLength; ++i) {
            fields[i][0] = {"name", &soap::StringType(),
                            [](soap::TRemotable& o) -> void* { return &static_cast<chainLink&>(o).name; }};
            fields[i][1] = {"next", i ? &t[i - 1] : nullptr,
                            [](soap::TRemotable& o) -> void* { return &static_cast<chainLink&>(o).next; }};
            t.push_back(soap::TTypeInfo{"chainLink", TTypeKind::Class,
                                        [] { return std::unique_ptr<soap::TRemotable>(new chainLink); },
                                        std::span<const soap::TFieldInfo>(fields[i].data(), i ? 2 : 1)});
        }
        return t;
    }();
    return types;
}

const soap::TTypeInfo& chainLink::Type() const { return ChainTypes().front(); }

const soap::TIntfMetaData& TestInterface()
{
    static const soap::TIntfMetaData intf{
        "ITest",
        "{8D0F2B1E-0C55-4E43-9D4B-7A1C2E3F4A5B}",
        {soap::TIntfMethEntry{"Status", Status, {}, &soap::StringType()},
         soap::TIntfMethEntry{"Fetch", Fetch, {}, &decReply::StaticType()},
         soap::TIntfMethEntry{"Chain", Chain, {}, &ChainTypes().back()},
         soap::TIntfMethEntry{"Memo", Memo, {}, &decMemo::StaticType()}},
    };
    return intf;
}

void RegisterTestTypes()
{
    static const bool done = [] {
        soap::RemClassRegistry().RegisterXSClass(decReply::StaticType(), "urn:types", "decReply", "");
        soap::RemClassRegistry().RegisterXSClass(decLeaf::StaticType(), "urn:types", "decLeaf", "");
        soap::RemClassRegistry().RegisterExternalPropName(decReply::StaticType(), "kind_", "[ExtName=\"kind\"]");
        return true;
    }();
    (void)done;
}

std::string ReadFixture(const std::string& name)
{
    std::ifstream in(std::string(TORVEXA_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string ClassOf(const soap::Exception& e)
{
    if (dynamic_cast<const soap::ERemotableException*>(&e)) return "ERemotableException";
    if (dynamic_cast<const soap::ESOAPDomConvertError*>(&e)) return "ESOAPDomConvertError";
    if (dynamic_cast<const soap::EDOMParseError*>(&e)) return "EDOMParseError";
    if (dynamic_cast<const soap::EXMLDocError*>(&e)) return "EXMLDocError";
    if (dynamic_cast<const soap::EListError*>(&e)) return "EListError";
    return typeid(e).name();
}

// The value a text result holds before the call, to tell "left alone" from "set".
constexpr char Untouched[] = "<initial>";

struct Outcome {
    std::string Class; // "" when the call returned
    std::string Text;  // the text, the object dump, or the message
    std::string FaultCode, FaultActor, FaultDetail;
};

// Which reader decodes: the product's, or the tree reader it replaced.
enum class Reader { Product, Tree };

Outcome Decode(const std::string& bytes, Method method, soap::TSOAPConvertOptions options,
               Reader reader = Reader::Product)
{
    RegisterTestTypes();
    soap::TResultValue result = method == Status ? soap::TResultValue(std::string(Untouched))
                                                 : soap::TResultValue(std::unique_ptr<soap::TRemotable>());

    Outcome out;
    try {
        if (reader == Reader::Tree)
            tree_oracle::Decode(bytes, TestInterface(), method, result, options);
        else
            soap::TResponseDecoder().Decode(bytes, TestInterface(), method, result, options);
    } catch (const soap::Exception& e) {
        out.Class = ClassOf(e);
        out.Text = e.Message();
        if (auto* fault = dynamic_cast<const soap::ERemotableException*>(&e)) {
            out.FaultCode = fault->FaultCode;
            out.FaultActor = fault->FaultActor;
            out.FaultDetail = fault->FaultDetail;
        }
        return out;
    }
    out.Text = method == Status ? std::get<std::string>(result)
                                : DumpValue(std::get<std::unique_ptr<soap::TRemotable>>(result).get());
    return out;
}

constexpr soap::TSOAPConvertOptions Default = soap::DefaultConvertOptions;
const std::string Fault11 = "<SOAP-ENV:Fault>";

struct Case {
    const char* Fixture;
    Method Call;
    std::string Expected; // text or object dump; the message when Class is set
    std::string Class = "";
    std::string FaultCode = "", FaultActor = "", FaultDetail = "";
    soap::TSOAPConvertOptions Options = Default;
};

TEST(ResponseDecoder, EachFixtureDecodesToItsResultOrItsExactError)
{
    const std::string envNs = "http://schemas.xmlsoap.org/soap/envelope/";
    const std::string none = " leaves=[]}";
    const Case cases[] = {
        // Return element
        {"return_alone.xml", Status, "00"},
        {"return_among_others.xml", Status, "10"},
        {"result_any_case.xml", Status, "11"},
        {"return_missing.xml", Status,
         "SOAP Response Packet: element matching function return not found, received "
         "\"<NS1:StatusResponse xmlns:NS1=\"urn:test\"><out>00</out><other>01</other></NS1:StatusResponse>\"",
         "ESOAPDomConvertError"},
        {"response_without_child.xml", Status,
         "SOAP Response Packet: element matching function return not found, received "
         "\"<NS1:StatusResponse xmlns:NS1=\"urn:test\"/>\"",
         "ESOAPDomConvertError"},
        {"object_missing_return.xml", Fetch, "null"},
        {"body_empty.xml", Status, Untouched},
        // Texts and references
        {"text_untrimmed.xml", Status, " 00 "},
        {"text_child_elements.xml", Status, "a<b x=\"1\">c &amp; d</b><!--n-->e"},
        {"text_cdata.xml", Status, "<00>"},
        // Binary data read into a text (as SOAP::Lite sends non-ASCII text).
        {"text_base64_soaplite.xml", Status, "RQ-2026-0001 Ağ&<>"},
        {"text_hex.xml", Status, "00Ğ"},
        {"text_base64_invalid.xml", Status, "The content of element \"return\" is not valid xsd:base64Binary",
         "ESOAPDomConvertError"},
        {"text_base64_not_utf8.xml", Status,
         "The content of element \"return\" (SOAP-ENC:base64) does not decode to UTF-8 text", "ESOAPDomConvertError"},
        {"href_after_response.xml", Status, "10"},
        {"href_unknown_target.xml", Status, "11"},
        {"return_nil.xml", Status, ""},
        // Faults
        {"fault_string.xml", Status, "Servis hatası", "ERemotableException", "SOAP-ENV:Server", "urn:actor",
         "<detail><e>1</e></detail>"},
        {"fault_detail_only.xml", Status, "<detail><e xsi:type=\"xsd:string\">bad</e></detail>", "ERemotableException",
         "SOAP-ENV:Client", "", "<detail><e xsi:type=\"xsd:string\">bad</e></detail>"},
        {"fault_neither.xml", Status, "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><reason>x</reason></SOAP-ENV:Fault>",
         "ERemotableException", "SOAP-ENV:Server"},
        {"fault_last_wins.xml", Fetch,
         "<SOAP-ENV:Fault><FaultString>first</FaultString><FAULTCODE>c1</FAULTCODE><faultcode>c2</faultcode>"
         "<faultString>second</faultString><faultstring/></SOAP-ENV:Fault>",
         "ERemotableException", "c2"},
        {"faultstring_two_nodes.xml", Status, "Element \"faultstring\" does not contain a single text node", "EXMLDocError"},
        {"faultcode_element.xml", Status, "Element \"f:faultcode\" does not contain a single text node", "EXMLDocError"},
        {"soap12_result.xml", Status, "00"},
        {"soap12_fault.xml", Status,
         "<env:Fault><env:Code><env:Value>env:Receiver</env:Value></env:Code>"
         "<env:Reason><env:Text xml:lang=\"en\">down</env:Text></env:Reason></env:Fault>",
         "ERemotableException"},
        // Envelope, Header and Body
        {"duplicate_ids.xml", Status, "Duplicates not allowed", "EListError"},
        {"id_on_envelope.xml", Status, "Duplicates not allowed", "EListError"},
        {"id_on_body.xml", Status, "Duplicates not allowed", "EListError"},
        {"no_envelope.xml", Status, "DocumentElement " + envNs + ":Envelope expected, urn:x:foo found", "ESOAPDomConvertError"},
        {"envelope_without_namespace.xml", Status, "DocumentElement " + envNs + ":Envelope expected, :Envelope found",
         "ESOAPDomConvertError"},
        {"envelope_without_children.xml", Status, "Invalid SOAP request", "ESOAPDomConvertError"},
        {"second_body.xml", Status, "Invalid SOAP response", "ESOAPDomConvertError"},
        {"second_header.xml", Status, "Invalid SOAP response", "ESOAPDomConvertError"},
        {"header_after_body.xml", Status, "00"},
        {"must_understand.xml", Status, "Soap header Session with attribute 'mustUnderstand' set to true was not handled",
         "ERemotableException", "MustUnderstand"},
        {"must_understand_prefixed.xml", Status,
         "Soap header Session with attribute 'mustUnderstand' set to true was not handled", "ERemotableException",
         "MustUnderstand"},
        {"must_understand_php.xml", Status,
         "Soap header Session with attribute 'mustUnderstand' set to true was not handled", "ERemotableException",
         "MustUnderstand"},
        // Parsing
        {"malformed.xml", Status,
         "Opening and ending tag mismatch: return line 5 and retrun\r\nLine: 5\r\n<return xsi:type=\"xsd:string\">00</retrun",
         "EDOMParseError"},
        {"truncated.xml", Status,
         "Premature end of data in tag StatusResponse line 4\r\nLine: 4\r\n<NS1:StatusResponse xmlns:NS1=\"urn:test\"",
         "EDOMParseError"},
        {"empty.xml", Status, "Document is empty\r\nLine: 1\r\n", "EDOMParseError"},
        {"iso_8859_9.xml", Status, "Ğüşıöç İŞ"},
        {"windows_1254.xml", Status, "Ğüşıöç İŞ"},
        {"utf16.xml", Status, "Ğüşıöç İŞ"},
        {"windows_1254_undefined_byte.xml", Status,
         "input conversion failed due to input error, bytes 0x81 0x90 0x3C 0x2F\r\nLine: 1\r\n"
         "<?xml version=\"1.0\" encoding=\"windows-12",
         "EDOMParseError"},
        // The conversion fails while the parser regrows its buffers.
        {"conversion_error_while_reading.xml", Status,
         "input conversion failed due to input error, bytes 0x00 0x00 0x00 0x00\r\nLine: 2\r\n"
         "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http:",
         "EDOMParseError"},
        {"external_entity.xml", Status, "DTD is prohibited\r\nLine: 2\r\n<!DOCTYPE SOAP-ENV:Envelope [<!ENTITY se",
         "EDOMParseError"},
        {"billion_laughs.xml", Status, "DTD is prohibited\r\nLine: 2\r\n<!DOCTYPE lolz [", "EDOMParseError"},
        {"doctype_after_error.xml", Status,
         "XML declaration allowed only at the start of the document\r\nLine: 1\r\n<?x?><?xml version=\"1.0\"?><!DOCTYPE a [<",
         "EDOMParseError"},
        // Objects
        {"object_in_place.xml", Fetch,
         "decReply{id=\"r1\" note=\"\" count=42 flag=true amount=\"12.50\" first=decPart{code=\"c1\" text=\"t1\"" + none +
             " parts=[decPart{code=\"p1\" text=\"\"" + none + ",decPart{code=\"p2\" text=\"\"" + none + ",null] kind_=\"k\"}"},
        {"object_by_reference.xml", Fetch,
         "decReply{id=\"r1\" note=\"\" count=0 flag=false amount=null first=decPart{code=\"first\" text=\"\" "
         "leaves=[decLeaf{code=\"nested\" text=\"shared text\"}]} parts=[decPart{code=\"first slot\" text=\"shared text\"" +
             none + ",decPart{code=\"second slot\" text=\"\"" + none + ",null,decPart{code=\"in place\" text=\"\"" + none +
             "] kind_=\"\"}"},
        // Every reference to a shared element gets a copy of its own.
        {"object_shared_target.xml", Fetch,
         "decReply{id=\"\" note=\"\" count=0 flag=false amount=null first=decPart{code=\"two\" text=\"\"" + none +
             " parts=[decPart{code=\"two\" text=\"\"" + none + ",decPart{code=\"three\" text=\"\"" + none +
             ",decPart{code=\"three\" text=\"\"" + none + "] kind_=\"\"}"},
        {"object_cycle.xml", Fetch, "Reference cycle: the element with id '1' refers back into itself",
         "ESOAPDomConvertError"},
        {"object_nil.xml", Fetch, "null"},
        {"object_xsi_null.xml", Fetch, "null"},
        {"object_nil_1999.xml", Fetch, "null"},
        {"object_nil_1999.xml", Fetch,
         "decReply{id=\"r1\" note=\"\" count=0 flag=false amount=null first=null parts=[] kind_=\"\"}", "", "", "", "",
         Default & ~soap::soTryAllSchema},
        {"object_invalid_integer.xml", Fetch, "'12x' is not a valid integer value", "ESOAPDomConvertError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fixture);
        const Outcome got = Decode(ReadFixture(c.Fixture), c.Call, c.Options);
        EXPECT_EQ(got.Class, c.Class);
        EXPECT_EQ(got.Text, c.Expected);
        EXPECT_EQ(got.FaultCode, c.FaultCode);
        EXPECT_EQ(got.FaultActor, c.FaultActor);
        EXPECT_EQ(got.FaultDetail, c.FaultDetail);
    }
}

const std::string EnvelopeOpen =
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
    "<r:FetchResponse xmlns:r=\"urn:test\">";
const std::string EnvelopeClose = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

TEST(ResponseDecoder, ReferenceChainsEndAtTheNestingLimit)
{
    // Each object refers to the next one, level 299 down to level 0.
    std::string doc = EnvelopeOpen + "<return href=\"#0\"/></r:FetchResponse>";
    for (int i = 0; i < ChainLength; ++i)
        doc += "<d id=\"" + std::to_string(i) + "\"><next href=\"#" + std::to_string(i + 1) + "\"/></d>";
    doc += EnvelopeClose;
    const Outcome got = Decode(doc, Chain, Default);
    EXPECT_EQ(got.Class, "ESOAPDomConvertError");
    EXPECT_EQ(got.Text, "References nested deeper than 256 levels");
}

TEST(ResponseDecoder, TextsMultipliedByReferencesAreRefusedBeyondTheLimit)
{
    const std::string big(1 << 20, 'x');
    std::string doc = EnvelopeOpen + "<return><parts>";
    for (int i = 0; i < 60; ++i)
        doc += "<p><text href=\"#t\"/></p>";
    doc += "</parts></return></r:FetchResponse><t id=\"t\">" + big + "</t>" + EnvelopeClose;
    const Outcome got = Decode(doc, Fetch, Default);
    EXPECT_EQ(got.Class, "ESOAPDomConvertError");
    const std::string limit = std::to_string(16 * doc.size() + (16u << 20));
    EXPECT_EQ(got.Text, "Referenced texts exceed " + limit + " bytes");
}

TEST(ResponseDecoder, CopiesMadeByReferencesCountAgainstTheLimit)
{
    // 2000 slots refer to one part whose 2000 leaves refer to one empty
    // leaf: four million copies without a byte of text between them.
    constexpr int Fan = 2000;
    std::string doc = EnvelopeOpen + "<return><parts>";
    for (int i = 0; i < Fan; ++i)
        doc += "<p href=\"#p\"/>";
    doc += "</parts></return></r:FetchResponse><part id=\"p\"><leaves>";
    for (int i = 0; i < Fan; ++i)
        doc += "<l href=\"#l\"/>";
    doc += "</leaves></part><leaf id=\"l\"/>" + EnvelopeClose;
    const Outcome got = Decode(doc, Fetch, Default);
    EXPECT_EQ(got.Class, "ESOAPDomConvertError");
    EXPECT_EQ(got.Text, "Referenced texts exceed " + std::to_string(16 * doc.size() + (16u << 20)) + " bytes");
}

// Every copy an element with an id gives counts in full, whatever it holds
// inline; the first reading of it does not.
TEST(ResponseDecoder, CopiesCountWithAllTheyHoldAgainstTheLimit)
{
    constexpr int Fan = 2000;
    const auto repeated = [](const std::string& unit, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += unit;
        return out;
    };
    const std::string leaves = "<leaves>" + repeated("<l/>", Fan) + "</leaves>";
    struct CopyCase {
        std::string Name;
        std::string Bytes;
        bool Refused;
    };
    const CopyCase cases[] = {
        {"one part with 2000 inline leaves, referred to 2000 times", ReadFixture("copies_nested.xml"), true},
        {"one array of 2000 empty slots, referred to 2000 times",
         EnvelopeOpen + "<return><parts>" + repeated("<p><leaves href=\"#a\"/></p>", Fan) +
             "</parts></return></r:FetchResponse><a id=\"a\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" +
             repeated("<l xsi:nil=\"1\"/>", Fan) + "</a>" + EnvelopeClose,
         true},
        {"one part with 2000 children that match no field, referred to 2000 times",
         EnvelopeOpen + "<return><parts>" + repeated("<p href=\"#p\"/>", Fan) + "</parts></return></r:FetchResponse>"
             "<part id=\"p\">" + repeated("<x/>", Fan) + "</part>" + EnvelopeClose,
         true},
        {"one leaf with 2000 children that match no field, referred to 2000 times",
         EnvelopeOpen + "<return><parts><p><leaves>" + repeated("<l href=\"#l\"/>", Fan) +
             "</leaves></p></parts></return></r:FetchResponse><l id=\"l\">" + repeated("<x/>", Fan) + "</l>" +
             EnvelopeClose,
         true},
        {"one leaf with a text of 10,000 bytes, referred to 2000 times",
         EnvelopeOpen + "<return><parts><p><leaves>" + repeated("<l href=\"#l\"/>", Fan) +
             "</leaves></p></parts></return></r:FetchResponse><l id=\"l\"><text>" + std::string(10000, 't') +
             "</text></l>" + EnvelopeClose,
         true},
        {"one leaf with a text of 1,000 bytes, referred to 2000 times",
         EnvelopeOpen + "<return><parts><p><leaves>" + repeated("<l href=\"#l\"/>", Fan) +
             "</leaves></p></parts></return></r:FetchResponse><l id=\"l\"><text>" + std::string(1000, 't') +
             "</text></l>" + EnvelopeClose,
         false},
        {"one part with 2000 inline leaves, referred to once",
         EnvelopeOpen + "<return><parts><p href=\"#p\"/></parts></return></r:FetchResponse><part id=\"p\">" +
             leaves + "</part>" + EnvelopeClose,
         false},
        {"one part with 2000 inline leaves, read in place and through one reference",
         EnvelopeOpen + "<return><first id=\"p\">" + leaves + "</first><parts><p href=\"#p\"/></parts></return>"
             "</r:FetchResponse>" + EnvelopeClose,
         false},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const Outcome got = Decode(c.Bytes, Fetch, Default);
        if (c.Refused) {
            EXPECT_EQ(got.Class, "ESOAPDomConvertError");
            EXPECT_EQ(got.Text, "Referenced texts exceed " + std::to_string(16 * c.Bytes.size() + (16u << 20)) + " bytes");
        } else {
            EXPECT_EQ(got.Class, "");
        }
    }
}

TEST(ResponseDecoder, NestingDeeperThanTheParserLimitIsAParseError)
{
    std::string doc = EnvelopeOpen + "<return>";
    for (int i = 0; i < 300; ++i)
        doc += "<a>";
    const Outcome got = Decode(doc, Status, Default);
    EXPECT_EQ(got.Class, "EDOMParseError");
    EXPECT_EQ(got.Text, "Excessive depth in document: 256 use XML_PARSE_HUGE option\r\nLine: 1\r\n" +
                            EnvelopeOpen.substr(0, 40));
}

// Both readers' outcome, equal in every part.
void ExpectSameAsTheTree(const std::string& bytes, Method method, soap::TSOAPConvertOptions options)
{
    const Outcome product = Decode(bytes, method, options);
    const Outcome tree = Decode(bytes, method, options, Reader::Tree);
    EXPECT_EQ(product.Class, tree.Class);
    EXPECT_EQ(product.Text, tree.Text);
    EXPECT_EQ(product.FaultCode, tree.FaultCode);
    EXPECT_EQ(product.FaultActor, tree.FaultActor);
    EXPECT_EQ(product.FaultDetail, tree.FaultDetail);
}

// One reader reads every shape: the one RPC encoders write, and faults,
// headers, references back and forth, shared targets, markup in texts,
// values that do not convert, parse errors. Each gives what the tree reader
// it replaced gave, result or error.
TEST(ResponseDecoder, EveryShapeReadsAsTheTreeReadsIt)
{
    struct ShapeCase {
        std::string Name;
        std::string Bytes;
        Method Call;
        soap::TSOAPConvertOptions Options = Default;
    };
    std::vector<ShapeCase> cases;
    for (const char* f :
         {"return_alone.xml", "text_untrimmed.xml", "text_cdata.xml", "href_after_response.xml", "return_nil.xml",
          "soap12_result.xml", "iso_8859_9.xml", "windows_1254.xml", "utf16.xml", "object_in_place.xml",
          "object_nil.xml", "object_xsi_null.xml", "object_nil_1999.xml", "fault_string.xml", "soap12_fault.xml",
          "header_after_body.xml", "must_understand.xml", "return_among_others.xml", "return_missing.xml",
          "body_empty.xml", "text_child_elements.xml", "object_invalid_integer.xml", "malformed.xml",
          "external_entity.xml", "windows_1254_undefined_byte.xml", "href_unknown_target.xml",
          "object_shared_target.xml", "object_cycle.xml", "duplicate_ids.xml", "no_envelope.xml", "second_body.xml",
          "id_on_envelope.xml", "id_on_body.xml", "must_understand_php.xml", "text_base64_soaplite.xml",
          "text_hex.xml", "copies_nested.xml", "object_by_reference.xml", "fault_last_wins.xml",
          "fault_detail_only.xml", "fault_neither.xml", "faultstring_two_nodes.xml", "faultcode_element.xml"})
        cases.push_back({f, ReadFixture(f), std::string_view(f).starts_with("object") || std::string_view(f).starts_with("copies") ||
                                                    std::string_view(f) == "fault_last_wins.xml" ? Fetch : Status});
    cases.push_back({"object_nil_1999.xml, 2001 only", ReadFixture("object_nil_1999.xml"), Fetch,
                     Default & ~soap::soTryAllSchema});

    // Many multi-reference parts, each referred to once, each part's leaf
    // written right after it: what encoders write.
    std::string inOrder = EnvelopeOpen + "<return href=\"#r\"/></r:FetchResponse><x id=\"r\"><parts>";
    for (int i = 0; i < 500; ++i)
        inOrder += "<item href=\"#p" + std::to_string(i) + "\"/>";
    inOrder += "</parts><count> 7 </count><flag>TRUE</flag><amount>1.50</amount></x>";
    for (int i = 0; i < 500; ++i)
        inOrder += "<p id=\"p" + std::to_string(i) + "\"><code>c" + std::to_string(i) +
                   "</code><leaves><l href=\"#l" + std::to_string(i) + "\"/></leaves></p><l id=\"l" +
                   std::to_string(i) + "\"><text>t&amp;" + std::to_string(i) + "</text></l>";
    inOrder += "<unused id=\"u\"/>" + EnvelopeClose;
    cases.push_back({"references in order", inOrder, Fetch});
    const std::string twoParts = "<return><parts><item href=\"#a\"/><item href=\"#b\"/></parts></return></r:FetchResponse>";
    cases.push_back({"targets in another order",
                     EnvelopeOpen + twoParts + "<p id=\"b\"><code>b</code></p><p id=\"a\"><code>a</code></p>" +
                         EnvelopeClose,
                     Fetch});
    cases.push_back({"a reference back",
                     EnvelopeOpen + "<return><first id=\"a\"><code>a</code></first><parts><item href=\"#a\"/>"
                                    "</parts></return></r:FetchResponse>" + EnvelopeClose,
                     Fetch});
    cases.push_back({"a reference back, twice",
                     EnvelopeOpen + "<return><first id=\"a\"><code>a</code></first><parts><item href=\"#a\"/>"
                                    "<item href=\"#a\"/></parts></return></r:FetchResponse>" + EnvelopeClose,
                     Fetch});
    cases.push_back({"a target also read in place",
                     EnvelopeOpen + "<return><parts><item href=\"#a\"/><item id=\"a\"><code>a</code></item>"
                                    "</parts></return></r:FetchResponse>" + EnvelopeClose,
                     Fetch});
    cases.push_back({"two targets with one id",
                     EnvelopeOpen + twoParts + "<p id=\"a\"/><p id=\"b\"/><p id=\"a\"/>" + EnvelopeClose, Fetch});
    cases.push_back({"targets before their references, inside the response element",
                     EnvelopeOpen + "<p id=\"b\"><code>b</code><leaves><l href=\"#c\"/></leaves></p>"
                                    "<l id=\"c\"><text>c</text></l><p id=\"a\"><code>a</code></p>" +
                         twoParts + EnvelopeClose,
                     Fetch});
    cases.push_back({"targets before their references, shared",
                     EnvelopeOpen + "<p id=\"a\"><code>a</code></p><return><parts><item href=\"#a\"/>"
                                    "<item href=\"#a\"/><item href=\"#a\"/></parts></return></r:FetchResponse>" +
                         EnvelopeClose,
                     Fetch});
    cases.push_back({"references before a shared target",
                     EnvelopeOpen + "<return><parts><item href=\"#a\"/><item href=\"#a\"/></parts><first href=\"#a\"/>"
                                    "</return></r:FetchResponse><p id=\"a\"><code>a</code><leaves><l href=\"#l\"/>"
                                    "</leaves></p><l id=\"l\"><text>t</text></l>" + EnvelopeClose,
                     Fetch});
    // Copies of a target that only texts fill are made from its first
    // reading: with markup in a text, a child no field takes and a nil
    // text; referred to as another class, it is read again instead.
    const std::string leavesOfL = "<return><parts><p><leaves><l href=\"#l\"/><l href=\"#l\"/><l href=\"#l\"/></leaves>"
                                  "</p></parts>";
    cases.push_back({"references before a shared target that only texts fill",
                     EnvelopeOpen + leavesOfL + "</return></r:FetchResponse><l id=\"l\" "
                                    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><code xsi:nil=\"1\"/>"
                                    "<x><y/></x><text>t&amp;<b>u</b>v</text><text>w</text></l>" + EnvelopeClose,
                     Fetch});
    cases.push_back({"a shared target that only texts fill, referred to as two classes",
                     EnvelopeOpen + leavesOfL + "<first href=\"#l\"/></return></r:FetchResponse>"
                                    "<l id=\"l\"><code>c</code><text>t</text></l>" + EnvelopeClose,
                     Fetch});
    cases.push_back({"a shared target whose text field holds a reference",
                     EnvelopeOpen + leavesOfL + "</return></r:FetchResponse><l id=\"l\"><code href=\"#c\"/></l>"
                                    "<c id=\"c\">k</c>" + EnvelopeClose,
                     Fetch});
    cases.push_back({"a shared target whose children carry an id and binary data",
                     EnvelopeOpen + leavesOfL + "</return></r:FetchResponse><l id=\"l\" "
                                    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><code id=\"k\">k</code>"
                                    "<text xsi:type=\"xsd:base64Binary\">dGV4dA==</text></l>" + EnvelopeClose,
                     Fetch});
    cases.push_back({"a shared target whose xsi:type names a class of objects",
                     EnvelopeOpen + leavesOfL + "</return></r:FetchResponse><l id=\"l\" xmlns:t=\"urn:types\" "
                                    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"t:decReply\">"
                                    "<code>c</code></l>" + EnvelopeClose,
                     Fetch});
    // Targets met before any reference, of a class of texts their xsi:type
    // names, are read as that class at once; a reference of another class,
    // a second reference, and a reference in a text field are read as the
    // rules say all the same.
    const std::string leafTypes = "<r:FetchResponse xmlns:r=\"urn:test\" xmlns:t=\"urn:types\" "
                                  "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><o/>";
    const std::string leafA = "<l id=\"a\" xsi:type=\"t:decLeaf\"><code>a</code><x/><text>t&amp;<b>u</b></text></l>";
    const std::string toLeaves = "<return><parts><p><leaves><l href=\"#a\"/><l href=\"#b\"/></leaves></p></parts>";
    const std::string envelope = "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                                 "<SOAP-ENV:Body>";
    cases.push_back({"targets named as a class of texts, before their references",
                     envelope + leafTypes + leafA + "<l id=\"b\" xsi:type=\" t:decLeaf \"><text>b</text></l>" +
                         toLeaves + "</return></r:FetchResponse>" + EnvelopeClose,
                     Fetch});
    cases.push_back({"a target named as a class of texts, referred to twice",
                     envelope + leafTypes + leafA + toLeaves + "</return></r:FetchResponse><l id=\"b\" href=\"#a\"/>" +
                         EnvelopeClose,
                     Fetch});
    cases.push_back({"a target named as a class of texts, referred to as another class",
                     envelope + leafTypes + leafA + "<return><first href=\"#a\"/></return></r:FetchResponse>" +
                         EnvelopeClose,
                     Fetch});
    cases.push_back({"a target named as a class of texts, never referred to, and one named as a class of objects",
                     envelope + leafTypes + leafA + "<l id=\"b\" xsi:type=\"t:decReply\"><code>b</code></l>" +
                         "<return><first href=\"#b\"/></return></r:FetchResponse>" + EnvelopeClose,
                     Fetch});
    cases.push_back({"a target named as a class of texts whose fields refer and carry ids",
                     envelope + leafTypes + "<l id=\"a\" xsi:type=\"t:decLeaf\"><code href=\"#c\"/><text id=\"d\">"
                                "d</text></l><l id=\"b\" xsi:type=\"t:decLeaf\"><code href=\"#d\"/></l>" + toLeaves +
                         "</return></r:FetchResponse><c id=\"c\">k</c>" + EnvelopeClose,
                     Fetch});
    cases.push_back({"two targets with one id, before any reference",
                     envelope + leafTypes + leafA + "<p id=\"c\"/>" + leafA + toLeaves + "</return></r:FetchResponse>" +
                         EnvelopeClose,
                     Fetch});
    cases.push_back({"targets in the Header",
                     "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Header>"
                     "<p id=\"a\"><code>h</code></p></SOAP-ENV:Header><SOAP-ENV:Body><r:FetchResponse xmlns:r=\"urn:test\">"
                     "<return><first href=\"#a\"/></return></r:FetchResponse>" + EnvelopeClose,
                     Fetch});
    cases.push_back({"the only child, not named return, a target",
                     EnvelopeOpen + "<out id=\"o\"><id>o</id></out></r:FetchResponse>" + EnvelopeClose, Fetch});
    cases.push_back({"the only child, not named return, with a reference",
                     EnvelopeOpen + "<out href=\"#o\"/></r:FetchResponse><o id=\"o\"><id>o</id></o>" + EnvelopeClose,
                     Fetch});
    cases.push_back({"a target referred to from inside itself",
                     EnvelopeOpen + "<return href=\"#a\"/></r:FetchResponse><p id=\"a\"><first href=\"#a\"/></p>" +
                         EnvelopeClose,
                     Fetch});
    cases.push_back({"two value errors out of field order",
                     EnvelopeOpen + "<return><flag>x</flag><count>y</count></return></r:FetchResponse>" + EnvelopeClose,
                     Fetch});
    cases.push_back({"a value error after a reference to a later target with one",
                     EnvelopeOpen + "<return><first href=\"#a\"/><count>y</count></return></r:FetchResponse>"
                                    "<p id=\"a\"><leaves><l><code>1</code></l></leaves></p><q id=\"q\">" +
                         EnvelopeClose,
                     Fetch});
    cases.push_back({"markup with an id inside a text",
                     EnvelopeOpen + "<return><id>a<b id=\"x\">b</b></id><first href=\"#x\"/></return></r:FetchResponse>" +
                         EnvelopeClose,
                     Fetch});
    cases.push_back({"a header entry after a value error",
                     "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
                     "<r:FetchResponse xmlns:r=\"urn:test\"><return><count>y</count></return></r:FetchResponse>"
                     "</SOAP-ENV:Body><SOAP-ENV:Header><s mustUnderstand=\"1\"/></SOAP-ENV:Header></SOAP-ENV:Envelope>",
                     Fetch});

    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ExpectSameAsTheTree(c.Bytes, c.Call, c.Options);
    }
}

// Whether ReadMessage reads `bytes`, as the answer to `method`, in one pass
// from the parser's events.
// A thread's messages find the names of the ones before kept with its
// parser context: after a message bringing more names than are kept, and
// with names that differ from the last message's only by prefix or
// namespace, each message reads as if it were the first.
TEST(ResponseDecoder, ReadsEachMessageOfAThreadAsIfItWereTheFirst)
{
    const std::string inPlace = ReadFixture("object_in_place.xml");
    std::string many = EnvelopeOpen + "<return><id>m</id>";
    for (std::size_t i = 0; i <= soap::TMessageNames::MaxNames; ++i)
        many += "<n" + std::to_string(i) + "/>";
    many += "</return></r:FetchResponse>" + EnvelopeClose;
    std::string otherPrefix = inPlace;
    for (std::size_t at; (at = otherPrefix.find("NS2")) != std::string::npos;)
        otherPrefix.replace(at, 3, "Q");
    std::string otherNamespace = inPlace;
    otherNamespace.replace(otherNamespace.find("urn:test"), 8, "urn:else");
    for (const std::string& bytes : {inPlace, many, inPlace, otherPrefix, otherNamespace, inPlace}) {
        const Outcome product = Decode(bytes, Fetch, Default);
        const Outcome tree = Decode(bytes, Fetch, Default, Reader::Tree);
        EXPECT_EQ(product.Class, tree.Class);
        EXPECT_EQ(product.Text, tree.Text);
    }
}

// A property name registered after messages were read names its field in
// the messages read after it.
TEST(ResponseDecoder, APropertyNameRegisteredBetweenMessagesNamesItsFieldInTheNext)
{
    soap::RemClassRegistry().RegisterXSClass(decMemo::StaticType(), "urn:types", "decMemo", "");
    const std::string message = EnvelopeOpen + "<return><text_>by property</text_><wording>by external name</wording>"
                                               "</return></r:FetchResponse>" + EnvelopeClose;
    EXPECT_EQ(Decode(message, Memo, Default).Text, "decMemo{text_=\"by property\"}");
    soap::RemClassRegistry().RegisterExternalPropName(decMemo::StaticType(), "text_", "[ExtName=\"wording\"]");
    EXPECT_EQ(Decode(message, Memo, Default).Text, "decMemo{text_=\"by external name\"}");
}

bool ReadInOnePass(const std::string& bytes, Method method)
{
    RegisterTestTypes();
    const auto choose = [method](std::string_view localName, std::string_view) {
        soap::TPartChoice choice;
        choice.Fault = localName == "Fault";
        choice.Type = TestInterface().Methods[method].ResultType;
        choice.IsPartName = soap::IsReturnName;
        return choice;
    };
    try {
        return soap::ReadMessage(bytes, choose).OnePass;
    } catch (const soap::Exception&) {
        return false;
    }
}

// The shapes that services send are read in one pass, the few elements read
// out of order kept on the side; what breaks a rule, and a reference back to
// an element already read, are read again in the order of the rules.
TEST(ResponseDecoder, TheShapesServicesSendAreReadInOnePass)
{
    const std::string twoParts = "<return><parts><item href=\"#a\"/><item href=\"#b\"/></parts></return>";
    const std::string targets = "<p id=\"a\"><code>a</code></p><p id=\"b\"><code>b</code></p>";
    const std::string header = "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                               "<SOAP-ENV:Header><s:Session xmlns:s=\"urn:s\">1</s:Session></SOAP-ENV:Header>"
                               "<SOAP-ENV:Body><r:FetchResponse xmlns:r=\"urn:test\">";
    struct PassCase {
        const char* Name;
        std::string Bytes;
        Method Call;
        bool OnePass;
    };
    const PassCase cases[] = {
        {"a text in place", ReadFixture("return_alone.xml"), Status, true},
        {"an object in place", ReadFixture("object_in_place.xml"), Fetch, true},
        {"references before their targets", EnvelopeOpen + twoParts + "</r:FetchResponse>" + targets + EnvelopeClose,
         Fetch, true},
        {"targets before their references", EnvelopeOpen + targets + twoParts + "</r:FetchResponse>" + EnvelopeClose,
         Fetch, true},
        {"references before a shared target",
         EnvelopeOpen + "<return><parts><item href=\"#a\"/><item href=\"#a\"/></parts></return></r:FetchResponse>" +
             targets + EnvelopeClose,
         Fetch, true},
        {"a header entry to ignore", header + twoParts + "</r:FetchResponse>" + targets + EnvelopeClose, Fetch, true},
        {"markup in a text", ReadFixture("text_child_elements.xml"), Status, true},
        {"a text typed as binary data", ReadFixture("text_base64_soaplite.xml"), Status, true},
        {"an element read in place, then referred to once",
         EnvelopeOpen + "<return><first id=\"a\"><code>a</code></first><parts><item href=\"#a\"/></parts></return>"
                        "</r:FetchResponse>" + EnvelopeClose,
         Fetch, true},
        {"references before shared targets", ReadFixture("object_shared_target.xml"), Fetch, true},
        {"targets named as a class of texts, before their references",
         EnvelopeOpen + "<o/><l id=\"a\" xsi:type=\"t:decLeaf\" xmlns:t=\"urn:types\" "
                        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><code>a</code></l>"
                        "<return><parts><p><leaves><l href=\"#a\"/></leaves></p></parts></return>"
                        "</r:FetchResponse>" + EnvelopeClose,
         Fetch, true},
        {"an element read in place, then referred to twice",
         EnvelopeOpen + "<return><first id=\"a\"><code>a</code></first><parts><item href=\"#a\"/><item href=\"#a\"/>"
                        "</parts></return></r:FetchResponse>" + EnvelopeClose,
         Fetch, false},
        {"a fault", ReadFixture("fault_string.xml"), Status, false},
        {"a value that does not convert", ReadFixture("object_invalid_integer.xml"), Fetch, false},
        {"a parse error", ReadFixture("malformed.xml"), Status, false},
    };
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ReadInOnePass(c.Bytes, c.Call), c.OnePass);
        ExpectSameAsTheTree(c.Bytes, c.Call, Default);
    }
}

// A text sent as binary data (xsi:type base64Binary, hexBinary, base64)
// reads as the text its bytes are; the type's prefix counts by the namespace
// it is bound to, and content that does not decode to UTF-8 text ends the call.
TEST(ResponseDecoder, TextsTypedAsBinaryDataReadAsTheTextTheirBytesAre)
{
    const std::string xsd = "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"";
    const std::string xsi = "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
    const std::string enc = "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\"";
    const std::string both = xsd + " " + xsi;
    struct BinaryCase {
        const char* Name;
        std::string Declarations; // on the Envelope
        std::string Attributes;   // of the return element
        std::string Content;      // of the return element
        std::string Expected;     // the text, or the message
        std::string Class = "";
        soap::TSOAPConvertOptions Options = Default;
        std::string Trailer = ""; // Body elements after the response element
    };
    const std::string notValid = "The content of element \"return\" is not valid ";
    const BinaryCase cases[] = {
        {"xsd:base64Binary", both, "xsi:type=\"xsd:base64Binary\"", "MDA=", "00"},
        {"xsd:hexBinary", both, "xsi:type=\"xsd:hexBinary\"", "3030", "00"},
        {"SOAP-ENC:base64", xsi + " " + enc, "xsi:type=\"SOAP-ENC:base64\"", "MDA=", "00"},
        {"SOAP-ENC:base64Binary", xsi + " " + enc, "xsi:type=\"SOAP-ENC:base64Binary\"", "MDA=", "00"},
        {"SOAP-ENC:hexBinary", xsi + " " + enc, "xsi:type=\"SOAP-ENC:hexBinary\"", "3030", "00"},
        {"the 1999 editions",
         "xmlns:xsd=\"http://www.w3.org/1999/XMLSchema\" xmlns:xsi=\"http://www.w3.org/1999/XMLSchema-instance\"",
         "xsi:type=\"xsd:base64Binary\"", "MDA=", "00"},
        {"the 2000/10 editions",
         "xmlns:xsd=\"http://www.w3.org/2000/10/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2000/10/XMLSchema-instance\"",
         "xsi:type=\"xsd:hexBinary\"", "3030", "00"},
        {"the 1999 editions without soTryAllSchema",
         "xmlns:xsd=\"http://www.w3.org/1999/XMLSchema\" xmlns:xsi=\"http://www.w3.org/1999/XMLSchema-instance\"",
         "xsi:type=\"xsd:base64Binary\"", "MDA=", "MDA=", "", Default & ~soap::soTryAllSchema},
        {"another prefix for XML Schema", "xmlns:s=\"http://www.w3.org/2001/XMLSchema\" " + xsi,
         "xsi:type=\"s:base64Binary\"", "MDA=", "00"},
        {"the prefix declared on the element itself", xsi,
         "xmlns:b=\"http://www.w3.org/2001/XMLSchema\" xsi:type=\"b:hexBinary\"", "3030", "00"},
        {"no prefix, XML Schema the default namespace", xsi,
         "xmlns=\"http://www.w3.org/2001/XMLSchema\" xsi:type=\"base64Binary\"", "MDA=", "00"},
        {"blanks around the type", both, "xsi:type=\" xsd:base64Binary \"", "MDA=", "00"},
        {"a CDATA section", both, "xsi:type=\"xsd:base64Binary\"", "<![CDATA[MDA=]]>", "00"},
        {"a line break in the data", both, "xsi:type=\"xsd:base64Binary\"", "MD\r\nA=\n", "00"},
        {"empty", both, "xsi:type=\"xsd:base64Binary\"", "", ""},
        {"an absent value", both, "xsi:type=\"xsd:base64Binary\" xsi:nil=\"true\"", "MDA=", ""},
        {"a reference to typed data", both, "href=\"#b\"", "", "00", "", Default,
         "<b id=\"b\" xsi:type=\"xsd:base64Binary\">MDA=</b>"},
        // Not binary data: kept as written.
        {"the prefix bound to another namespace", "xmlns:xsd=\"urn:not-schema\" " + xsi,
         "xsi:type=\"xsd:base64Binary\"", "MDA=", "MDA="},
        {"the prefix bound anew on the element", both,
         "xmlns:xsd=\"urn:not-schema\" xsi:type=\"xsd:base64Binary\"", "MDA=", "MDA="},
        {"an unbound prefix", xsi, "xsi:type=\"zz:base64Binary\"", "MDA=", "MDA="},
        {"no prefix and no default namespace", xsi, "xsi:type=\"base64Binary\"", "MDA=", "MDA="},
        {"base64 in XML Schema", both, "xsi:type=\"xsd:base64\"", "MDA=", "MDA="},
        {"a type attribute outside the instance namespace", xsd + " xmlns:t=\"urn:t\"",
         "t:type=\"xsd:base64Binary\"", "MDA=", "MDA="},
        {"xsd:string", both, "xsi:type=\"xsd:string\"", "MDA=", "MDA="},
        // Content that does not decode, or not to UTF-8.
        {"no base64", both, "xsi:type=\"xsd:base64Binary\"", "MDA", notValid + "xsd:base64Binary",
         "ESOAPDomConvertError"},
        {"markup in base64", both, "xsi:type=\"xsd:base64Binary\"", "MD<a/>A=", notValid + "xsd:base64Binary",
         "ESOAPDomConvertError"},
        {"a blank inside hex", both, "xsi:type=\"xsd:hexBinary\"", "30 30", notValid + "xsd:hexBinary",
         "ESOAPDomConvertError"},
        {"bytes that are no UTF-8", both, "xsi:type=\"xsd:hexBinary\"", "C4",
         "The content of element \"return\" (xsd:hexBinary) does not decode to UTF-8 text", "ESOAPDomConvertError"},
    };
    for (const BinaryCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string doc = "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" " +
                                c.Declarations + "><SOAP-ENV:Body><r:StatusResponse xmlns:r=\"urn:test\"><return " +
                                c.Attributes + ">" + c.Content + "</return></r:StatusResponse>" + c.Trailer +
                                "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
        const Outcome got = Decode(doc, Status, c.Options);
        EXPECT_EQ(got.Class, c.Class);
        EXPECT_EQ(got.Text, c.Expected);
        ExpectSameAsTheTree(doc, Status, c.Options);
    }
}

// A header entry marked mandatory in the envelope's own namespace ends the
// call as the unprefixed form does; the namespace counts, not the prefix.
TEST(ResponseDecoder, HeaderEntriesMandatoryInTheEnvelopesNamespaceEndTheCall)
{
    const std::string soap11 = "http://schemas.xmlsoap.org/soap/envelope/";
    const std::string soap12 = "http://www.w3.org/2003/05/soap-envelope";
    struct HeaderCase {
        const char* Name;
        std::string Envelope; // its namespace
        std::string Attributes; // of the header entry
        bool Mandatory;
    };
    const HeaderCase cases[] = {
        {"SOAP 1.1, 1", soap11, "E:mustUnderstand=\"1\"", true},
        {"SOAP 1.1, 1 between blanks", soap11, "E:mustUnderstand=\" 1 \"", true},
        {"SOAP 1.1, another prefix", soap11, "xmlns:soap=\"" + soap11 + "\" soap:mustUnderstand=\"1\"", true},
        {"SOAP 1.1, 0", soap11, "E:mustUnderstand=\"0\"", false},
        {"SOAP 1.1, true (not one of its values)", soap11, "E:mustUnderstand=\"true\"", false},
        {"SOAP 1.2, true", soap12, "E:mustUnderstand=\"true\"", true},
        {"SOAP 1.2, 1", soap12, "E:mustUnderstand=\"1\"", true},
        {"SOAP 1.2, false", soap12, "E:mustUnderstand=\"false\"", false},
        {"SOAP 1.2, TRUE (not one of its values)", soap12, "E:mustUnderstand=\"TRUE\"", false},
        {"SOAP 1.1 attribute in a SOAP 1.2 envelope", soap12,
         "xmlns:o=\"" + soap11 + "\" o:mustUnderstand=\"1\"", false},
        {"SOAP 1.2 attribute in a SOAP 1.1 envelope", soap11,
         "xmlns:o=\"" + soap12 + "\" o:mustUnderstand=\"true\"", false},
        {"another namespace", soap11, "xmlns:o=\"urn:other\" o:mustUnderstand=\"1\"", false},
        {"unprefixed, SOAP 1.2", soap12, "mustUnderstand=\"True\"", true},
        {"unprefixed, 0", soap11, "mustUnderstand=\"0\"", false},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string doc = "<E:Envelope xmlns:E=\"" + c.Envelope + "\"><E:Header><s:Session xmlns:s=\"urn:s\" " +
                                c.Attributes + ">S-1</s:Session></E:Header><E:Body><r:StatusResponse "
                                               "xmlns:r=\"urn:test\"><return>00</return></r:StatusResponse></E:Body>"
                                               "</E:Envelope>";
        const soap::TSOAPDocument document(doc);
        const soap::TSOAPNode* entry = document.DocumentElement()->FirstElementChild()->FirstElementChild();
        EXPECT_EQ(tree_oracle::IsMandatoryHeaderEntry(*entry), c.Mandatory);
        ExpectSameAsTheTree(doc, Status, Default);
        const Outcome got = Decode(doc, Status, Default);
        if (c.Mandatory) {
            EXPECT_EQ(got.Class, "ERemotableException");
            EXPECT_EQ(got.Text, "Soap header Session with attribute 'mustUnderstand' set to true was not handled");
            EXPECT_EQ(got.FaultCode, "MustUnderstand");
        } else {
            EXPECT_EQ(got.Class, "");
            EXPECT_EQ(got.Text, "00");
        }
    }
}

TEST(ResponseDecoder, FailureLeavesTheResultSlotAsItWas)
{
    RegisterTestTypes();
    soap::TResultValue result = std::string("before");
    EXPECT_THROW(soap::TResponseDecoder().Decode(ReadFixture("fault_string.xml"), TestInterface(), Status, result),
                 soap::ERemotableException);
    EXPECT_EQ(std::get<std::string>(result), "before");
}

} // namespace
