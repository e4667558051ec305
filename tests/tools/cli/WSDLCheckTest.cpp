// The WSDL drift check: the mock's own document, small edits of it that a
// real installation might carry, and a document in another stack's style.
// CTest label: net
#include "tests/tools/cli/WSDLEdits.h"

#include "binding/GetITorvexa.h"
#include "binding/ITorvexa.h"
#include "tests/support/TempDir.h"
#include "tools/cli/WSDLCheck.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tools_test::Edit;
using tools_test::Edited;
using tools_test::MockWSDL;

struct CheckResult {
    int Status;
    std::string Out;
    std::string Err;
};

CheckResult Check(const support::TempDir& dir, const std::string& document)
{
    const auto file = dir.File("service.wsdl");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << document;
    tools::TServiceTarget target;
    target.WSDLLocation = file.string();
    std::ostringstream out, err;
    const int status = tools::RunWSDLCheck(target, out, err);
    return {status, out.str(), err.str()};
}

TEST(WSDLCheck, MockDocumentMatchesTheBinding)
{
    const support::TempDir dir;
    const CheckResult result = Check(dir, MockWSDL());
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Out, "wsdl-check: the WSDL matches the ITorvexa binding\n");
    EXPECT_EQ(result.Err, "");
}

TEST(WSDLCheck, EditedDocumentsGiveOneLinePerDifference)
{
    struct Case {
        const char* Name;
        std::vector<Edit> Edits;
        std::string Out;
    };
    const std::string summary1 = "wsdl-check: 1 difference from the ITorvexa binding\n";
    const Case cases[] = {
        {"renamed field",
         {{R"(name="invoiceNo")", R"(name="invoiceNumber")"}},
         "type {urn:TorvexaIntf}invoice\n"
         "  drift: field 1 \"invoiceNo\" name: the binding expects \"invoiceNo\", the WSDL says \"invoiceNumber\"\n" +
             summary1},
        {"field moved",
         {{R"((<xs:element name="invoiceDate"[^>]*>\n))", ""},
          {R"((<xs:element name="currency"[^>]*>\n))",
           "$1          <xs:element name=\"invoiceDate\" type=\"xs:dateTime\" nillable=\"true\"/>\n"}},
         "type {urn:TorvexaIntf}invoice\n"
         "  drift: field 2 \"invoiceDate\": the binding expects position 2, the WSDL says position 11\n" + summary1},
        // Of the ways to see it, the one that keeps most fields in place: the
        // first and the last swapped, the middle one stays.
        {"fields in reverse order",
         {{R"~((<xs:complexType name="ImpExpInterface_Res">\s*<xs:sequence>\s*)(<xs:element name="webServiceReqId"[^>]*>)(\s*<xs:element name="result"[^>]*>\s*)(<xs:element name="errors"[^>]*>))~",
           "$1$4$3$2"}},
         "type {urn:TorvexaIntf}ImpExpInterface_Res\n"
         "  drift: field 1 \"webServiceReqId\": the binding expects position 1, the WSDL says position 3\n"
         "  drift: field 3 \"errors\": the binding expects position 3, the WSDL says position 1\n"
         "wsdl-check: 2 differences from the ITorvexa binding\n"},
        {"field of another type",
         {{R"(name="totAmount" type="xs:decimal")", R"(name="totAmount" type="xs:double")"}},
         "type {urn:TorvexaIntf}invoice\n"
         "  drift: field 8 \"totAmount\": the binding expects type xs:decimal, the WSDL says type xs:double\n" +
             summary1},
        {"field missing and field added",
         {{R"(<xs:element name="plant"[^>]*>)", ""}, {R"(<xs:element name="errorCode"[^>]*>)", R"($&<xs:element name="severity" type="xs:int"/>)"}},
         "type {urn:TorvexaIntf}invoice\n"
         "  drift: field 6 \"plant\": the binding expects field of type xs:string, the WSDL says none\n"
         "type {urn:TorvexaIntf}errors\n"
         "  drift: field \"severity\": the binding expects none, the WSDL says field 2 of type xs:int\n"
         "wsdl-check: 2 differences from the ITorvexa binding\n"},
        {"array of other items",
         {{R"(wsdl:arrayType="ns1:invoiceLine\[\]")", R"(wsdl:arrayType="ns1:invoice[]")"}},
         "type {urn:TorvexaIntf}invoice\n"
         "  drift: field 27 \"invoiceLine\": the binding expects array of {urn:TorvexaIntf}invoiceLine[], the WSDL "
         "says array of {urn:TorvexaIntf}invoice[]\n"
         "type {urn:TorvexaIntf}Array_Of_invoiceLine\n"
         "  drift: declaration: the binding expects array of {urn:TorvexaIntf}invoiceLine[], the WSDL says array of "
         "{urn:TorvexaIntf}invoice[]\n"
         "wsdl-check: 2 differences from the ITorvexa binding\n"},
        {"changed action",
         {{"#ServiceTest\"", "#Ping\""}},
         "operation ServiceTest\n"
         "  drift: soapAction: the binding expects \"urn:TorvexaIntf-ITorvexa#ServiceTest\", the WSDL says "
         "\"urn:TorvexaIntf-ITorvexa#Ping\"\n" +
             summary1},
        {"action with a line break, printed escaped",
         {{"#ServiceTest\"", "#&#10;wsdl-check: forged\""}},
         "operation ServiceTest\n"
         "  drift: soapAction: the binding expects \"urn:TorvexaIntf-ITorvexa#ServiceTest\", the WSDL says "
         "\"urn:TorvexaIntf-ITorvexa#\\nwsdl-check: forged\"\n" +
             summary1},
        {"another body namespace",
         {{R"(namespace="urn:TorvexaIntf-ITorvexa")", R"(namespace="urn:Torvexa2")"}},
         "operation osImpExpInterface\n"
         "  drift: input body namespace: the binding expects \"urn:TorvexaIntf-ITorvexa\", the WSDL says \"urn:Torvexa2\"\n"
         "  drift: output body namespace: the binding expects \"urn:TorvexaIntf-ITorvexa\", the WSDL says \"urn:Torvexa2\"\n"
         "operation ServiceTest\n"
         "  drift: input body namespace: the binding expects \"urn:TorvexaIntf-ITorvexa\", the WSDL says \"urn:Torvexa2\"\n"
         "  drift: output body namespace: the binding expects \"urn:TorvexaIntf-ITorvexa\", the WSDL says \"urn:Torvexa2\"\n"
         "wsdl-check: 4 differences from the ITorvexa binding\n"},
        {"document/literal binding",
         {{R"(style="rpc")", R"(style="document")"},
          {R"(use="encoded" encodingStyle="[^"]*")", R"(use="literal")"},
          {R"~(<part name="(\w+)" type="[^"]*"/>)~", R"(<part name="$1" element="tns:$1"/>)"}},
         "operation osImpExpInterface\n"
         "  drift: style: the binding expects \"rpc\", the WSDL says \"document\"\n"
         "  drift: input use: the binding expects \"encoded\", the WSDL says \"literal\"\n"
         "  drift: output use: the binding expects \"encoded\", the WSDL says \"literal\"\n"
         "  drift: input part 1 \"ImpExpInterface\": the binding expects type {urn:TorvexaIntf}ImpExpInterface, the "
         "WSDL says element {urn:TorvexaIntf-ITorvexa}ImpExpInterface\n"
         "  drift: output part 1 \"return\": the binding expects type {urn:TorvexaIntf}ImpExpInterface_Res, the "
         "WSDL says element {urn:TorvexaIntf-ITorvexa}return\n"
         "operation ServiceTest\n"
         "  drift: style: the binding expects \"rpc\", the WSDL says \"document\"\n"
         "  drift: input use: the binding expects \"encoded\", the WSDL says \"literal\"\n"
         "  drift: output use: the binding expects \"encoded\", the WSDL says \"literal\"\n"
         "  drift: output part 1 \"return\": the binding expects type xs:string, the WSDL says element "
         "{urn:TorvexaIntf-ITorvexa}return\n"
         "wsdl-check: 9 differences from the ITorvexa binding\n"},
        {"missing operation",
         {{R"(<operation name="ServiceTest">[\s\S]*?</operation>\n)", ""}},
         "operation ServiceTest\n"
         "  drift: binding operation: the binding expects \"ServiceTest\", the WSDL says none\n" +
             summary1},
        {"renamed part",
         {{R"(<part name="ImpExpInterface")", R"(<part name="job")"}},
         "operation osImpExpInterface\n"
         "  drift: input part 1 name: the binding expects \"ImpExpInterface\", the WSDL says \"job\"\n" + summary1},
        {"other port, so no operation can be looked up",
         {{R"(<port name="ITorvexaPort")", R"(<port name="ITorvexaSoap")"}},
         "service ITorvexaservice, port ITorvexaPort\n"
         "  drift: port: the binding expects \"ITorvexaPort\", the WSDL says \"ITorvexaSoap\"\n" +
             summary1},
        {"address under another path",
         {{"/soap/ITorvexa\"", "/services/Torvexa\""}},
         "service ITorvexaservice, port ITorvexaPort\n"
         "  drift: address path: the binding expects \"/soap/ITorvexa\", the WSDL says "
         "\"/services/Torvexa\" in \"http://127.0.0.1:8080/services/Torvexa\"\n" +
             summary1},
        {"address with a password, under another path",
         {{"http://127.0.0.1:8080/soap/ITorvexa\"", "http://alice:S3cr3t@127.0.0.1:8080/\""}},
         "service ITorvexaservice, port ITorvexaPort\n"
         "  drift: address path: the binding expects \"/soap/ITorvexa\", the WSDL says "
         "\"/\" in \"http://alice:***@127.0.0.1:8080/\"\n" +
             summary1},
        // Where the call goes, as the transport reads the address.
        {"the path hidden in a query",
         {{"http://127.0.0.1:8080/soap/ITorvexa\"", "http://127.0.0.1:8080?/soap/ITorvexa\""}},
         "service ITorvexaservice, port ITorvexaPort\n"
         "  drift: address path: the binding expects \"/soap/ITorvexa\", the WSDL says "
         "\"/\" in \"http://127.0.0.1:8080?/soap/ITorvexa\"\n" +
             summary1},
        {"no host", {{"http://127.0.0.1:8080/soap/ITorvexa\"", "http:///soap/ITorvexa\""}},
         "service ITorvexaservice, port ITorvexaPort\n"
         "  drift: address: the binding expects an http or https URL, the WSDL says \"http:///soap/ITorvexa\"\n" +
             summary1},
        {"the port's binding named in another namespace",
         {{R"(<port name="ITorvexaPort" binding="tns:ITorvexabinding">)",
           R"(<port name="ITorvexaPort" xmlns:o="urn:other" binding="o:ITorvexabinding">)"}},
         "service ITorvexaservice, port ITorvexaPort\n"
         "  drift: binding: the binding expects the port's binding \"o:ITorvexabinding\", the WSDL says none\n" +
             summary1},
        {"a field given twice",
         {{R"~((<xs:element name="errorDescription" type="xs:string"/>))~",
           "$1<xs:element name=\"errorCode\" type=\"xs:int\"/>"}},
         "type {urn:TorvexaIntf}errors\n"
         "  drift: field \"errorCode\": the binding expects one field of that name, the WSDL says another at "
         "position 3 of type xs:int\n" +
             summary1},
        {"a type derived from itself",
         {{R"~((<xs:complexType name="errors">\s*)<xs:sequence>([\s\S]*?)</xs:sequence>)~",
           "$1<xs:complexContent><xs:extension base=\"ns1:errors\"><xs:sequence>$2</xs:sequence></xs:extension>"
           "</xs:complexContent>"}},
         "type {urn:TorvexaIntf}errors\n"
         "  drift: base type: the binding expects a derivation that ends, the WSDL says a cycle through "
         "{urn:TorvexaIntf}errors\n" +
             summary1},
        {"many fields the binding does not have",
         {{R"~((<xs:element name="errorDescription" type="xs:string"/>))~",
           "$1" + [] {
               std::string fields;
               for (int i = 1; i <= 25; ++i)
                   fields += "<xs:element name=\"x" + std::to_string(i) + "\" type=\"xs:string\"/>";
               return fields;
           }()}},
         "type {urn:TorvexaIntf}errors\n" + [] {
             std::string lines;
             for (int i = 1; i <= 20; ++i)
                 lines += "  drift: field \"x" + std::to_string(i) + "\": the binding expects none, the WSDL says field " +
                          std::to_string(i + 2) + " of type xs:string\n";
             return lines;
         }() + "  drift: further fields: the binding expects none, the WSDL says 5 more fields the binding does not "
               "have or has once, from field 23\n"
               "wsdl-check: 21 differences from the ITorvexa binding\n"},
        {"operation the binding never calls",
         {{R"(<operation name="ServiceTest">[\s\S]*?</operation>\n)",
           "$&    <operation name=\"Ping\"><soap:operation soapAction=\"\"/></operation>\n"}},
         "operation Ping\n"
         "  note: binding operation: the binding expects none (never called), the WSDL says \"Ping\" (same on the "
         "wire)\n"
         "wsdl-check: the WSDL matches the ITorvexa binding (1 note)\n"},
    };
    const std::string document = MockWSDL();
    const support::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const CheckResult result = Check(dir, Edited(document, c.Edits));
        EXPECT_EQ(result.Out, c.Out);
        EXPECT_EQ(result.Status, c.Out.find("  drift: ") == std::string::npos ? 0 : 1);
        EXPECT_EQ(result.Err, "");
    }
}

// What another SOAP stack writes for the same contract: other prefixes, the
// WSDL elements prefixed instead of default, ArrayOfX names, arrays given by
// a soapenc:arrayType attribute or by a sequence of items.
TEST(WSDLCheck, ForeignStackStyleGivesNotesOnly)
{
    const std::string foreign = Edited(
        MockWSDL(),
        {
            {R"(xmlns="http://schemas.xmlsoap.org/wsdl/")", R"(xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/")"},
            {R"(<(/?)(definitions|types|message|part|portType|operation|input|output|binding|service|port)\b)",
             "<$1wsdl:$2"},
            {R"(xmlns:xs=)", "xmlns:xsd="},
            {R"(\bxs:)", "xsd:"},
            {R"(\bns1:)", "typens:"},
            {R"(xmlns:ns1=)", "xmlns:typens="},
            {R"(\btns:)", "impl:"},
            {R"(xmlns:tns=)", "xmlns:impl="},
            {R"(Array_Of_(\w)(\w*))", "ArrayOf$1$2"},
            {R"(name="errorCode" type="xsd:string")", R"(name="errorCode" type="soapenc:string")"},
            {R"~((<wsdl:message name="ServiceTestResponse">\s*<wsdl:part name=")return")~", "$1ServiceTestReturn\""},
            {R"(<xsd:sequence/>\s*<xsd:attribute ref="soapenc:arrayType" [^>]*wsdl:arrayType="typens:invoiceLine\[\]"/>)",
             R"(<xsd:sequence><xsd:element name="item" type="typens:invoiceLine" minOccurs="0" maxOccurs="unbounded"/></xsd:sequence>)"},
            {R"~(<xsd:sequence/>\s*<xsd:attribute ref="soapenc:arrayType" [^>]*wsdl:arrayType="(typens:errors\[\])"/>)~",
             R"(<xsd:attribute ref="soapenc:arrayType" soapenc:arrayType="$1"/>)"},
        });
    const support::TempDir dir;
    const CheckResult result = Check(dir, foreign);
    EXPECT_EQ(result.Status, 0) << result.Out;
    EXPECT_EQ(result.Out.find("drift:"), std::string::npos) << result.Out;
    EXPECT_NE(result.Out.find("  note: field 27 \"invoiceLine\": the binding expects array type "
                              "{urn:TorvexaIntf}Array_Of_invoiceLine of {urn:TorvexaIntf}invoiceLine, the WSDL says "
                              "array type {urn:TorvexaIntf}ArrayOfinvoiceLine of {urn:TorvexaIntf}invoiceLine given by "
                              "a sequence of items (same on the wire)\n"),
              std::string::npos)
        << result.Out;
    EXPECT_NE(result.Out.find("  note: field 3 \"errors\": the binding expects array type "
                              "{urn:TorvexaIntf}Array_Of_errors of {urn:TorvexaIntf}errors, the WSDL says array type "
                              "{urn:TorvexaIntf}ArrayOferrors of {urn:TorvexaIntf}errors given by a soapenc:arrayType "
                              "attribute (same on the wire)\n"),
              std::string::npos)
        << result.Out;
    EXPECT_NE(result.Out.find("  note: field 1 \"errorCode\": the binding expects type xs:string, the WSDL says type "
                              "{http://schemas.xmlsoap.org/soap/encoding/}string, the SOAP encoding's form of it (same "
                              "on the wire)\n"),
              std::string::npos)
        << result.Out;
    EXPECT_NE(result.Out.find("operation ServiceTest\n"
                              "  note: output part 1 name: the binding expects \"return\", the WSDL says "
                              "\"ServiceTestReturn\", read as the return value (same on the wire)\n"),
              std::string::npos)
        << result.Out;
    EXPECT_NE(result.Out.find("wsdl-check: the WSDL matches the ITorvexa binding ("), std::string::npos);
}

} // namespace
