/*
 * Builds ImpExpInterface trees, encodes them with soap::TRequestEncoder and checks the resulting
 * SOAP text. Whole documents are compared with reference files or a literal; numbering and text
 * forms are checked through expected fragments and a regular expression; escaping is checked by
 * parsing the result with libxml2. The types must be registered before encoding, which the fixture
 * does in SetUp. Within a test one encoder serves all documents, so state left over from an
 * earlier document would show up in a later one.
 */
#include "tests/support/FullJob.h"

#include "binding/ITorvexa.h"
#include "binding/Registrations.h"
#include "soap/message/RequestEncoder.h"
#include "soap/remotable/XSDateTime.h"
#include "soap/remotable/XSDecimal.h"
#include "tests/support/TimeZoneScope.h"

#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace ITorvexa1 {
namespace {

using namespace std::chrono;

// Callers assert that the result is not empty before comparing, so a missing reference file does
// not look like an encoding difference.
std::string Fixture(const char* name)
{
    return support::ReadFile(std::string(TORVEXA_TEST_DATA) + "/" + name);
}

class RequestEncoding : public ::testing::Test {
protected:
    void SetUp() override { InitITorvexa1(); }

    std::string EncodeJob(const ImpExpInterface* request)
    {
        // The argument is passed as a pointer to the base class, and the caller keeps ownership of
        // the request. A null request stays a null pointer through the cast, which is how the nil
        // parameter is produced.
        const soap::TArgValue args[] = {static_cast<const soap::TRemotable*>(request)};
        return FEncoder.Encode({&ITorvexa::MetaData(), 0, args, ""});
    }
    // Position 1 in the interface is ServiceTest, which takes no arguments; position 0 above is
    // osImpExpInterface.
    std::string EncodeServiceTest() { return FEncoder.Encode({&ITorvexa::MetaData(), 1, {}, ""}); }

    // GoogleTest creates a new fixture object per test, so the encoder is reused within one test
    // but not between tests.
    soap::TRequestEncoder FEncoder;
};

// "id element type" of every multi-reference element, in document order.
std::vector<std::string> MultiRefs(const std::string& doc)
{
    // The raw string needs its own delimiter because the pattern contains )" itself. The match
    // depends on the NS2 prefix and on id standing before xsi:type. For example,
    // <NS2:partnerAddress id="4" xsi:type="NS2:partnerAddress2"> becomes "4 partnerAddress
    // partnerAddress2".
    static const std::regex element(R"re(<NS2:(\w+) id="(\d+)" xsi:type="NS2:(\w+)">)re");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(doc.begin(), doc.end(), element); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[2].str() + " " + (*it)[1].str() + " " + (*it)[3].str());
    return found;
}

// The tree behind osImpExpInterfaceRequest.xml: a value changed here has to change in that file
// too. The checks are EXPECT because ASSERT does not compile in a function that returns a value.
std::unique_ptr<ImpExpInterface> ExampleRequest()
{
    auto request = std::make_unique<ImpExpInterface>();
    request->set_actionCode("N");
    request->set_webServiceReqId("42");
    request->set_processType("I");
    invoice* inv = request->get_invoice().Add();
    inv->set_invoiceNo("F-1");
    EXPECT_EQ(inv->set_invoiceDate(std::make_unique<soap::TXSDateTime>("2024-03-01T10:00:00.000+03:00")), nullptr);
    EXPECT_EQ(inv->set_totAmount(std::make_unique<soap::TXSDecimal>(12.5)), nullptr);
    inv->set_numberOfPackages(1);
    invoiceLine* line = inv->get_invoiceLine().Add();
    line->set_lineNo(1);
    EXPECT_EQ(line->set_amount(std::make_unique<soap::TXSDecimal>(12.5)), nullptr);
    line->set_unit_("KG");
    auto it = std::make_unique<item>();
    it->set_itemNo("A-1");
    EXPECT_EQ(line->set_item(std::move(it)), nullptr);
    return request;
}

// Both documents twice on one encoder: the second starts again at NS1 and 1.
TEST_F(RequestEncoding, ProducesTheReferenceDocumentsByteForByte)
{
    const std::string serviceTest = Fixture("ServiceTestRequest.xml");
    const std::string job = Fixture("osImpExpInterfaceRequest.xml");
    ASSERT_FALSE(serviceTest.empty());
    ASSERT_FALSE(job.empty());
    const auto request = ExampleRequest();
    EXPECT_EQ(EncodeServiceTest(), serviceTest);
    // The same request is encoded twice in a row, which also shows that encoding leaves the tree
    // as it was.
    EXPECT_EQ(EncodeJob(request.get()), job);
    EXPECT_EQ(EncodeJob(request.get()), job);
    EXPECT_EQ(EncodeServiceTest(), serviceTest);

    // Written into a string that holds an earlier, longer document.
    std::string reused = job;
    // This overload writes into the caller's string and has to replace its content; a tail left
    // from the job document would break the equality below.
    FEncoder.Encode({&ITorvexa::MetaData(), 1, {}, ""}, reused);
    EXPECT_EQ(reused, serviceTest);
}

TEST_F(RequestEncoding, WithoutRequestObjectWritesANilParameterAndNoTypeNamespace)
{
    // With no object to describe, Body declares NS1 alone and no NS2. The parameter is written in
    // place with xsi:nil, without an href and without a multi-reference element after the
    // operation.
    EXPECT_EQ(EncodeJob(nullptr),
              "<?xml version=\"1.0\"?>\n"
              "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
              "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
              "<SOAP-ENV:Body xmlns:NS1=\"urn:TorvexaIntf-ITorvexa\" "
              "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
              "<NS1:osImpExpInterface><ImpExpInterface xsi:nil=\"true\"/></NS1:osImpExpInterface>"
              "</SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

// The objects list must match completely, order included, whereas each fragment only has to occur
// somewhere in the document.
TEST_F(RequestEncoding, NumbersObjectsDepthFirstAndNamesThemAfterFieldOrClass)
{
    struct Case {
        const char* what;
        std::function<void(ImpExpInterface&)> fill;
        std::vector<std::string> objects; // "id element type"
        std::vector<std::string> fragments;
    };
    const Case cases[] = {
        {"job order with partners, two invoices without objects",
         [](ImpExpInterface& r) {
             // The whole job order is numbered before the first invoice: order 2, partner 3,
             // address 4, and only then the invoices 5 and 6.
             auto order = std::make_unique<jobOrder>();
             EXPECT_EQ(order->get_partners().Add()->set_partnerAddress(std::make_unique<partnerAddress>()), nullptr);
             EXPECT_EQ(r.set_jobOrder(std::move(order)), nullptr);
             r.get_invoice().Add();
             r.get_invoice().Add();
         },
         {"1 ImpExpInterface ImpExpInterface", "2 jobOrder jobOrder", "3 partners partners",
          "4 partnerAddress partnerAddress", "5 invoice invoice", "6 invoice invoice"},
         {"<partners xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"NS2:partners[1]\"><item href=\"#3\"/>"
          "</partners>",
          "<jobOrder href=\"#2\"/>"}},
        {"first invoice with objects of its own",
         [](ImpExpInterface& r) {
             // Numbers do not follow the order of the calls here: the invoice's processBasedFields
             // is set after the line yet gets 5, ahead of the line's 6. The second invoice waits
             // until all objects below the first are numbered, and gets 10.
             invoice* first = r.get_invoice().Add();
             EXPECT_EQ(first->set_incoterm(std::make_unique<incoterm>()), nullptr);
             first->get_addCosts().Add()->set_type_("FRT");
             invoiceLine* line = first->get_invoiceLine().Add();
             EXPECT_EQ(line->set_item(std::make_unique<item>()), nullptr);
             auto b = std::make_unique<bom>();
             b->set_var_("V1");
             EXPECT_EQ(line->set_bom(std::move(b)), nullptr);
             // Both the line and the invoice have a field processBasedFields, but of different
             // classes. The element takes the field's name and xsi:type the class, which tells 5
             // and 9 apart.
             EXPECT_EQ(line->set_processBasedFields(std::make_unique<processBasedFields2>()), nullptr);
             EXPECT_EQ(first->set_processBasedFields(std::make_unique<processBasedFields3>()), nullptr);
             r.get_invoice().Add();
         },
         {"1 ImpExpInterface ImpExpInterface", "2 invoice invoice", "3 incoterm incoterm", "4 addCosts addCosts",
          "5 processBasedFields processBasedFields3", "6 invoiceLine invoiceLine", "7 item item", "8 bom bom",
          "9 processBasedFields processBasedFields2", "10 invoice invoice"},
         {"<type xsi:type=\"xsd:string\">FRT</type>", "<var xsi:type=\"xsd:string\">V1</var>",
          "<item href=\"#7\"/><deliveryNote xsi:nil=\"true\"/>"}},
        {"partners2 holding a partnerAddress2",
         [](ImpExpInterface& r) {
             // The array slot is named after its class, partners2, while the address takes the
             // field name partnerAddress and shows its class partnerAddress2 only in the type.
             EXPECT_EQ(r.get_invoice().Add()->get_partners().Add()->set_partnerAddress(
                 std::make_unique<partnerAddress2>()),
                       nullptr);
         },
         {"1 ImpExpInterface ImpExpInterface", "2 invoice invoice", "3 partners2 partners2",
          "4 partnerAddress partnerAddress2"},
         {"<partners xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"NS2:partners2[1]\"><item href=\"#3\"/>"}},
        {"empty slot",
         [](ImpExpInterface& r) {
             // Empty slots keep their place and count towards the array size, so arrayType says 3.
             // They use up no number, and the single invoice is object 2.
             r.get_invoice().Append(nullptr);
             r.get_invoice().Add();
             r.get_invoice().Append(nullptr);
         },
         {"1 ImpExpInterface ImpExpInterface", "2 invoice invoice"},
         {"<invoice xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"NS2:invoice[3]\"><item xsi:nil=\"true\"/>"
          "<item href=\"#2\"/><item xsi:nil=\"true\"/></invoice>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new request but the shared encoder, so the expected lists, which all
        // begin at 1, also check that numbering restarts.
        ImpExpInterface request;
        c.fill(request);
        const std::string doc = EncodeJob(&request);
        EXPECT_EQ(MultiRefs(doc), c.objects);
        for (const std::string& fragment : c.fragments)
            EXPECT_NE(doc.find(fragment), std::string::npos) << fragment << "\nin\n" << doc;
    }
}

std::unique_ptr<soap::TXSDateTime> LocalAt(const char* tz)
{
    // In a POSIX TZ string the offset is what is added to local time to reach UTC, so its sign is
    // reversed: "<+03>-3" is UTC+3 and "<-05>5" is UTC-5. The scope ends on return, before the
    // value is encoded, so the expected offset has to be fixed by SetLocalDateTime.
    support::TimeZoneScope zone(tz);
    auto value = std::make_unique<soap::TXSDateTime>();
    value->SetLocalDateTime(local_days{2024y / March / 1} + hours{10});
    return value;
}

TEST_F(RequestEncoding, WritesDecimalsAndDateTimesInTheirTextForms)
{
    struct Case {
        const char* what;
        std::function<void(invoice&)> fill;
        const char* fragment;
    };
    // The three local cases all keep 10:00 as the clock time and differ in the suffix alone, with
    // Z for a zero offset. A decimal given as text keeps its zeros, as in 0012.50, where one given
    // as a number is formatted.
    const Case cases[] = {
        {"decimal from a number",
         [](invoice& i) { EXPECT_EQ(i.set_totAmount(std::make_unique<soap::TXSDecimal>(1234567.5)), nullptr); },
         "<totAmount xsi:type=\"xsd:decimal\">1234567.5</totAmount>"},
        {"negative decimal", [](invoice& i) { EXPECT_EQ(i.set_discount(std::make_unique<soap::TXSDecimal>(-0.25)), nullptr); },
         "<discount xsi:type=\"xsd:decimal\">-0.25</discount>"},
        {"decimal text kept exactly",
         [](invoice& i) { EXPECT_EQ(i.set_gWeight(std::make_unique<soap::TXSDecimal>("0012.50")), nullptr); },
         "<gWeight xsi:type=\"xsd:decimal\">0012.50</gWeight>"},
        {"local time at UTC+3", [](invoice& i) { EXPECT_EQ(i.set_invoiceDate(LocalAt("<+03>-3")), nullptr); },
         "<invoiceDate xsi:type=\"xsd:dateTime\">2024-03-01T10:00:00.000+03:00</invoiceDate>"},
        {"local time at UTC", [](invoice& i) { EXPECT_EQ(i.set_invoiceDate(LocalAt("UTC0")), nullptr); },
         "<invoiceDate xsi:type=\"xsd:dateTime\">2024-03-01T10:00:00.000Z</invoiceDate>"},
        {"local time at UTC-5", [](invoice& i) { EXPECT_EQ(i.set_invoiceDate(LocalAt("<-05>5")), nullptr); },
         "<invoiceDate xsi:type=\"xsd:dateTime\">2024-03-01T10:00:00.000-05:00</invoiceDate>"},
        {"UTC value",
         [](invoice& i) {
             auto value = std::make_unique<soap::TXSDateTime>();
             // Five milliseconds must come out as .005, padded to three digits.
             value->SetUTCDateTime(sys_days{2024y / March / 1} + hours{7} + milliseconds{5});
             EXPECT_EQ(i.set_customsDate(std::move(value)), nullptr);
         },
         "<customsDate xsi:type=\"xsd:dateTime\">2024-03-01T07:00:00.005Z</customsDate>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImpExpInterface request;
        // Add returns a pointer to an invoice that the request owns, so the filled values are
        // still there when the request is encoded.
        c.fill(*request.get_invoice().Add());
        const std::string doc = EncodeJob(&request);
        EXPECT_NE(doc.find(c.fragment), std::string::npos) << doc;
    }
}

using XmlDoc = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// Gives null when the text is not well-formed, so callers assert before using it. XML_PARSE_NONET
// keeps libxml2 off the network, and the deleter is a function pointer, which is why it is passed
// along with the document.
XmlDoc Parse(const std::string& text)
{
    return XmlDoc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET),
                  &xmlFreeDoc);
}

// The text of the first element named `name` in document order ("" when none).
std::string TextOf(const XmlDoc& doc, const char* name)
{
    // A std::function so that the lambda can call itself. The loop goes through siblings and the
    // recursion through children, and a node is tested before its children, which gives document
    // order.
    std::function<xmlNode*(xmlNode*)> find = [&](xmlNode* node) -> xmlNode* {
        for (; node; node = node->next) {
            // The type is checked because text nodes carry a name in libxml2 as well. The name is
            // compared without its prefix.
            if (node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, BAD_CAST name))
                return node;
            if (xmlNode* inner = find(node->children))
                return inner;
        }
        return nullptr;
    };
    xmlNode* found = find(xmlDocGetRootElement(doc.get()));
    if (!found)
        return {};
    // libxml2 allocates this string for the caller, so it is copied into text and then released
    // with xmlFree.
    xmlChar* content = xmlNodeGetContent(found);
    std::string text(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return text;
}

TEST_F(RequestEncoding, EscapedTextsReadBackUnchanged)
{
    ImpExpInterface request;
    // Holds the markup characters, both kinds of quotes and a two-byte UTF-8 letter. The encoder
    // must escape &, < and > but leave quotes and the letter's bytes as they are.
    request.set_webServiceReqId("R&D <1> \"x\" 'y' \xC3\xA7");
    const std::string doc = EncodeJob(&request);
    EXPECT_NE(doc.find("<webServiceReqId xsi:type=\"xsd:string\">R&amp;D &lt;1&gt; \"x\" 'y' \xC3\xA7"
                       "</webServiceReqId>"),
              std::string::npos)
        << doc;
    const XmlDoc parsed = Parse(doc);
    ASSERT_NE(parsed, nullptr);
    // Comparing with the getter after a parse by libxml2 shows that the escaped form means the
    // same text to another reader.
    EXPECT_EQ(TextOf(parsed, "webServiceReqId"), request.get_webServiceReqId());

    // The full tree holds & < > ' " and Turkish letters in its texts.
    const auto full = test::MakeFullJob(1, 2);
    const XmlDoc fullParsed = Parse(EncodeJob(full.get()));
    ASSERT_NE(fullParsed, nullptr);
    // TextOf stops at the first match, so the expected value comes from index 0 at each level.
    // This relies on the job order being written before the invoices.
    EXPECT_EQ(TextOf(fullParsed, "addrName"),
              full->get_jobOrder()->get_partners()[0]->get_partnerAddress()->get_addrName());
    EXPECT_EQ(TextOf(fullParsed, "itemDesc"),
              full->get_invoice()[0]->get_invoiceLine()[0]->get_item()->get_itemDesc());
}

} // namespace
} // namespace ITorvexa1
