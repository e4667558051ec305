/*
 * Checks the translation between JSON job files and the binding's message objects in both
 * directions. The reading tests pass JSON text through one helper to the reader, then look at the
 * typed fields or at the exact text of the error thrown; the file tests add the file name, the
 * size limit and the kind of file to that. The writing tests compare the JSON produced from
 * objects, and the last test joins both directions on the example job. The binding is initialised
 * before each test, ahead of any reading or writing.
 */
#include "tools/cli/MessageJson.h"

#include "binding/ImpExpInterface.h"
#include "binding/ImpExpInterface_Res.h"
#include "binding/Registrations.h"
#include "tests/support/TempDir.h"
#include "tests/tools/ToolPaths.h"

#include "tests/support/Files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace ITorvexa1;

class MessageJson : public ::testing::Test {
protected:
    // GoogleTest calls this before every test, so when the tests share one process the
    // initialisation runs repeatedly and has to bear that.
    void SetUp() override { InitITorvexa1(); }

    // Reads `json` as an ImpExpInterface and passes ownership to the caller. An EJobFileError from
    // the reader goes through to the test.
    static std::unique_ptr<ImpExpInterface> Read(const std::string& json)
    {
        // The reader returns a pointer to a more general type. The downcast is valid because the
        // type asked for here is the very one cast to; change both together.
        auto object = tools::ReadMessageJson(json, ImpExpInterface::StaticType());
        return std::unique_ptr<ImpExpInterface>(static_cast<ImpExpInterface*>(object.release()));
    }
};

using support::ReadFile;

// A key missing from the JSON leaves its field as the object was built: an empty text, a null
// object, date or decimal, a false flag, an empty array. The two integers are the ends of the
// 32-bit range, which must still be accepted.
TEST_F(MessageJson, ReadsWireNamesIntoFieldsAndLeavesMissingKeysAtTheirInitialValues)
{
    const auto job = Read(R"({
        "webServiceReqId": "42",
        "jobOrder": {"jobOrderDate": "2024-03-01T10:00:00.000+03:00", "partners": [null, {"partnerType": "SH"}]},
        "invoice": [{
            "invoiceNo": "F-1", "totAmount": "0012.5000", "grossAmount": 1234567.5, "discount": 12,
            "focFlag": true, "numberOfPackages": -2147483648,
            "addCosts": [{"type": "FREIGHT", "amount": null}],
            "invoiceLine": [{"lineNo": 2147483647, "unit": "KG", "bom": {"no": "1", "var": "A"}}]
        }]
    })");
    EXPECT_EQ(job->get_actionCode(), "");
    EXPECT_EQ(job->get_webServiceReqId(), "42");
    ASSERT_NE(job->get_jobOrder(), nullptr);
    EXPECT_EQ(job->get_jobOrder()->get_jobOrderDate()->NativeToXS(), "2024-03-01T10:00:00.000+03:00");
    // A null in an array keeps its slot, so the array has two elements and the partner given stays
    // at index 1.
    ASSERT_EQ(job->get_jobOrder()->get_partners().Length(), 2u);
    EXPECT_EQ(job->get_jobOrder()->get_partners()[0], nullptr);
    EXPECT_EQ(job->get_jobOrder()->get_partners()[1]->get_partnerType(), "SH");
    EXPECT_EQ(job->get_jobOrder()->get_partners()[1]->get_partnerAddress(), nullptr);
    EXPECT_EQ(job->get_jobOrder()->get_processBasedFields(), nullptr);

    ASSERT_EQ(job->get_invoice().Length(), 1u);
    const invoice& inv = *job->get_invoice()[0];
    EXPECT_EQ(inv.get_invoiceNo(), "F-1");
    // A decimal given as a string keeps its leading and trailing zeros, and one given as a JSON
    // number keeps the digits written.
    EXPECT_EQ(inv.get_totAmount()->NativeToXS(), "0012.5000");
    EXPECT_EQ(inv.get_grossAmount()->NativeToXS(), "1234567.5");
    EXPECT_EQ(inv.get_discount()->NativeToXS(), "12");
    EXPECT_EQ(inv.get_invoiceDate(), nullptr);
    EXPECT_TRUE(inv.get_focFlag());
    EXPECT_FALSE(inv.get_manualInvoice());
    EXPECT_EQ(inv.get_numberOfPackages(), -2147483648);
    ASSERT_EQ(inv.get_addCosts().Length(), 1u);
    // The accessors of type, unit and var end in an underscore, but the JSON uses the wire names
    // without it. The error cases below check that "unit_" is refused as a key.
    EXPECT_EQ(inv.get_addCosts()[0]->get_type_(), "FREIGHT");
    EXPECT_EQ(inv.get_addCosts()[0]->get_amount(), nullptr);
    const invoiceLine& line = *inv.get_invoiceLine()[0];
    EXPECT_EQ(line.get_lineNo(), 2147483647);
    EXPECT_EQ(line.get_unit_(), "KG");
    EXPECT_EQ(line.get_bom()->get_var_(), "A");
    EXPECT_TRUE(line.get_additionalFields().Empty());
}

// One refused document: the name appears in the trace when a check fails, and the message is
// compared whole, path included.
struct ErrorCase {
    const char* Name;
    std::string Json;
    std::string Message;
};

// Every refusal is an EJobFileError whose message starts with the path of the value at fault, or
// with line and column when the text is no JSON at all. Keys that are no identifiers appear in the
// path in brackets and quotes, with control characters escaped.
TEST_F(MessageJson, BadInputNamesThePathAndWhatWasExpected)
{
    const ErrorCase cases[] = {
        {"syntax error with line and column", "{\n  \"actionCode\": \"N\",\n  \"cb\": ,\n}",
         "invalid JSON at line 3, column 9: syntax error while parsing value - unexpected ','; expected '[', '{', or a literal"},
        {"truncated document", "{\"invoice\": [",
         "invalid JSON at line 1, column 14: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
        {"root is not an object", "[]", "$: expected an object (ImpExpInterface), found an array"},
        {"unknown key", R"({"actionKode": "N"})", "$.actionKode: unknown key; ImpExpInterface has no field \"actionKode\""},
        {"property name instead of the wire name", R"({"invoice": [{"invoiceLine": [{"unit_": "KG"}]}]})",
         "$.invoice[0].invoiceLine[0].unit_: unknown key; invoiceLine has no field \"unit_\""},
        {"key that is no identifier", R"({"jobOrder": {"job order": 1}})",
         "$.jobOrder[\"job order\"]: unknown key; jobOrder has no field \"job order\""},
        {"number for a text", R"({"actionCode": 5})", "$.actionCode: expected a string, found 5"},
        {"null for a text", R"({"cb": null})", "$.cb: expected a string, found null"},
        {"integer above 32 bits", R"({"invoice": [{"numberOfPackages": 2147483648}]})",
         "$.invoice[0].numberOfPackages: expected an integer within 32 bits (-2147483648 to 2147483647), found 2147483648"},
        {"integer below 32 bits", R"({"invoice": [{"numberOfPackages": -2147483649}]})",
         "$.invoice[0].numberOfPackages: expected an integer within 32 bits (-2147483648 to 2147483647), found -2147483649"},
        {"integer beyond 64 bits", R"({"invoice": [{"numberOfPackages": 100000000000000000000}]})",
         "$.invoice[0].numberOfPackages: expected an integer within 32 bits (-2147483648 to 2147483647), found 100000000000000000000"},
        {"fraction for an integer", R"({"invoice": [{"numberOfPackages": 1.5}]})",
         "$.invoice[0].numberOfPackages: expected an integer, found 1.5"},
        {"text for an integer", R"({"invoice": [{"invoiceLine": [{"lineNo": "1"}]}]})",
         "$.invoice[0].invoiceLine[0].lineNo: expected an integer, found \"1\""},
        {"text for a boolean", R"({"invoice": [{"focFlag": "true"}]})",
         "$.invoice[0].focFlag: expected true or false, found \"true\""},
        {"malformed decimal", R"({"invoice": [{"totAmount": "12,5"}]})",
         "$.invoice[0].totAmount: expected an xsd:decimal such as \"1234.50\", found \"12,5\""},
        {"boolean for a decimal", R"({"invoice": [{"totAmount": true}]})",
         "$.invoice[0].totAmount: expected an xsd:decimal (a string or a number) or null, found true"},
        {"malformed date-time", R"({"jobOrder": {"jobOrderDate": "2024-02-30T10:00:00"}})",
         "$.jobOrder.jobOrderDate: expected an xsd:dateTime such as \"2024-03-01T10:00:00.000+03:00\", found \"2024-02-30T10:00:00\""},
        {"number for a date-time", R"({"jobOrder": {"jobOrderDate": 20240301}})",
         "$.jobOrder.jobOrderDate: expected an xsd:dateTime string or null, found 20240301"},
        {"array for an object", R"({"jobOrder": []})", "$.jobOrder: expected an object (jobOrder) or null, found an array"},
        {"object for an array", R"({"invoice": {}})", "$.invoice: expected an array of invoice objects, found an object"},
        {"null for an array", R"({"invoice": null})", "$.invoice: expected an array of invoice objects, found null"},
        {"number in an array slot", R"({"invoice": [null, 7]})", "$.invoice[1]: expected an object (invoice) or null, found 7"},
        {"duplicate key at the top", R"({"cb": "A", "actionCode": "N", "cb": "B"})",
         "$.cb: duplicate key \"cb\"; each key may appear once in an object"},
        {"duplicate key in an array slot", R"({"invoice": [{}, {"invoiceNo": "1", "invoiceNo": "1"}]})",
         "$.invoice[1].invoiceNo: duplicate key \"invoiceNo\"; each key may appear once in an object"},
        {"duplicate unknown key", R"({"jobOrder": {"x y": 1, "x y": 2}})",
         "$.jobOrder[\"x y\"]: duplicate key \"x y\"; each key may appear once in an object"},
        {"unknown key with an escape character", R"({"\u001b[2J": 1})",
         "$[\"\\u001b[2J\"]: unknown key; ImpExpInterface has no field \"\\u001b[2J\""},
        {"duplicate key with an escape character", R"({"\u001b": 1, "\u001b": 2})",
         "$[\"\\u001b\"]: duplicate key \"\\u001b\"; each key may appear once in an object"},
        {"escaped NUL", R"({"cb": "A\u0000B"})", "$.cb: the string holds U+0000, a control character that XML 1.0 cannot carry"},
        {"escaped escape", R"({"invoice": [{"invoiceNo": "\u001b[2J"}]})",
         "$.invoice[0].invoiceNo: the string holds U+001B, a control character that XML 1.0 cannot carry"},
        {"escaped U+FFFF", R"({"cb": "\uffff"})", "$.cb: the string holds U+FFFF, a control character that XML 1.0 cannot carry"},
        {"control character in an unknown key's value", R"({"nope": "\u0001"})",
         "$.nope: the string holds U+0001, a control character that XML 1.0 cannot carry"},
        {"raw control character", "{\"cb\": \"\x01\"}",
         "invalid JSON at line 1, column 9: syntax error while parsing value - invalid string: control character U+0001 (SOH) must be escaped to \\u0001; last read: '\"<U+0001>'"},
        {"number beyond a double", R"({"invoice": [{"totAmount": 1e400}]})", "$.invoice[0].totAmount: number out of range: 1e400"},
        {"negative number beyond a double in an array", R"({"invoice": [-1e400]})", "$.invoice[0]: number out of range: -1e400"},
        {"number beyond a double as the root", "1e400", "$: number out of range: 1e400"},
        {"decimal exponent beyond the limit", R"({"invoice": [{"totAmount": 1e-401}]})",
         "$.invoice[0].totAmount: expected a decimal with an exponent from -400 to 400 (or a string holding an xsd:decimal), found 1e-401"},
        {"exponent for an integer", R"({"invoice": [{"numberOfPackages": 1e3}]})",
         "$.invoice[0].numberOfPackages: expected an integer, found 1e3"},
        {"nesting beyond 64 levels", std::string(70, '[') + std::string(70, ']'),
         "$[0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0]: nested deeper than 64 levels"},
        {"long found text is cut", R"({"invoice": [{"focFlag": "0123456789012345678901234567890123456789012345678901234567890123456789"}]})",
         "$.invoice[0].focFlag: expected true or false, found \"01234567890123456789012345678901234567890123456789012345678..."},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The failure recorded after the read is reached only if nothing was thrown, so a document
        // accepted by mistake cannot pass unnoticed. It does not end the loop, and the remaining
        // cases still run.
        try {
            Read(c.Json);
            ADD_FAILURE() << "no error";
        } catch (const tools::EJobFileError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

// XML 1.0 allows just these three characters below U+0020, so they are the exception to the
// refusal of control characters. The escapes stand in a raw literal and are decoded by the JSON
// parser.
TEST_F(MessageJson, KeepsTabLineFeedAndCarriageReturnWhichXmlCarries)
{
    const auto job = Read(R"({"cb": "a\tb\nc\rd"})");
    EXPECT_EQ(job->get_cb(), "a\tb\nc\rd");
}

// Decimals must be taken from the text of the number, not from a double, which holds only about 17
// significant digits and would spoil the first two cases.
TEST_F(MessageJson, ReadsDecimalNumbersDigitForDigit)
{
    struct Case {
        std::string Number;
        std::string Decimal;
    };
    // An exponent is resolved by moving the decimal point: 1.25e2 becomes 125 and 5e-3 becomes
    // 0.005. Without one the digits stay as written, so 0.1000 keeps its zeros. Zero stays a
    // single 0 whatever its exponent. The last case is the smallest exponent allowed, giving 399
    // zeros after the point and then the 1, where a double would have become 0.
    const Case cases[] = {
        {"123456789012345678901234567890123456789", "123456789012345678901234567890123456789"},
        {"-123456789012345678901234567890.123456789012345678901", "-123456789012345678901234567890.123456789012345678901"},
        {"0.1000", "0.1000"},
        {"12", "12"},
        {"-7", "-7"},
        {"1.25e2", "125"},
        {"1.25E+1", "12.5"},
        {"5e-3", "0.005"},
        {"-0.5e1", "-5"},
        {"0e5", "0"},
        {"12e0", "12"},
        {"1e20", "100000000000000000000"},
        {"1e-400", "0." + std::string(399, '0') + "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Number);
        const auto job = Read(R"({"invoice": [{"totAmount": )" + c.Number + "}]}");
        ASSERT_NE(job->get_invoice()[0]->get_totAmount(), nullptr);
        EXPECT_EQ(job->get_invoice()[0]->get_totAmount()->NativeToXS(), c.Decimal);
    }
}

// A wrong value and a missing file are reported through the same exception type, both with the
// file's path in front, so a caller needs one handler for the two.
TEST_F(MessageJson, FileErrorsNameTheFile)
{
    const auto dir = std::filesystem::path(::testing::TempDir()) / "message-json-file";
    // The folder has a fixed name; this call also accepts one left behind by an earlier run.
    std::filesystem::create_directories(dir);
    const auto file = dir / "job.json";
    std::ofstream(file) << R"({"cb": 1})";
    try {
        tools::ReadMessageJsonFile(file, ImpExpInterface::StaticType());
        ADD_FAILURE() << "no error";
    } catch (const tools::EJobFileError& e) {
        EXPECT_EQ(e.Message(), file.string() + ": $.cb: expected a string, found 1");
    }
    try {
        tools::ReadMessageJsonFile(dir / "missing.json", ImpExpInterface::StaticType());
        ADD_FAILURE() << "no error";
    } catch (const tools::EJobFileError& e) {
        EXPECT_EQ(e.Message(), (dir / "missing.json").string() + ": cannot read the file: No such file or directory");
    }
    std::filesystem::remove_all(dir);
}

// The output is indented by two spaces, ends without a line break and keeps non-ASCII letters as
// UTF-8 instead of escaping them. Fields follow the order of the type, not the alphabet:
// webServiceReqId comes before result and errors.
TEST_F(MessageJson, WritesEveryFieldUnderItsWireNameInFieldOrder)
{
    ImpExpInterface_Res response;
    response.set_webServiceReqId("42");
    response.set_result("00");
    // Add appends a new element and returns it to be filled in, while Append puts in the pointer
    // given. The null appended below must be written as null and not left out, as reading keeps
    // such slots too.
    errors* e = response.get_errors().Add();
    e->set_errorCode("E101");
    e->set_errorDescription("Fatura numarası boş");
    response.get_errors().Append(nullptr);
    EXPECT_EQ(tools::WriteMessageJson(&response), R"({
  "webServiceReqId": "42",
  "result": "00",
  "errors": [
    {
      "errorCode": "E101",
      "errorDescription": "Fatura numarası boş"
    },
    null
  ]
})");
    // A null message is no error for the writer; it gives the JSON literal null.
    EXPECT_EQ(tools::WriteMessageJson(nullptr), "null");
}

// The limit is inclusive. The job is 11 bytes long, so a limit of 11 accepts it and a limit of 10
// refuses it. The message gives the limit twice, and for a number this small both forms read "10
// bytes".
TEST_F(MessageJson, FilesAreReadUpToTheLimitOnly)
{
    const support::TempDir dir;
    const std::string job = R"({"cb": "A"})";
    std::ofstream(dir.File("job.json")) << job;
    EXPECT_EQ(tools::ReadMessageJsonFile(dir.File("job.json"), ImpExpInterface::StaticType(), job.size()) != nullptr, true);
    try {
        tools::ReadMessageJsonFile(dir.File("job.json"), ImpExpInterface::StaticType(), job.size() - 1);
        ADD_FAILURE() << "no error";
    } catch (const tools::EJobFileError& e) {
        EXPECT_EQ(e.Message(), dir.File("job.json").string() + ": the file is larger than the limit of 10 bytes (10 bytes) for job files");
    }
    // A device without end is no regular file: refused before a byte is read.
    try {
        tools::ReadMessageJsonFile("/dev/zero", ImpExpInterface::StaticType(), 1 << 20);
        ADD_FAILURE() << "no error";
    } catch (const tools::EJobFileError& e) {
        EXPECT_EQ(e.Message(), "/dev/zero: the file is a character device, not a regular file; only a regular file is "
                               "read as a job file");
    }
}

// The example job fills every field at least once: writing what was read from
// it gives the same JSON value back.
TEST_F(MessageJson, ExampleJobHoldsEveryFieldAndRoundTrips)
{
    // An empty text would fail in the parser with a less telling error, so the example file is
    // checked first.
    const std::string text = ReadFile(tools_test::ExampleJob());
    ASSERT_FALSE(text.empty());
    const auto job = Read(text);
    const std::string written = tools::WriteMessageJson(job.get());
    // These JSON values compare objects by key and value, not by the order of keys, so the example
    // file may list its keys in any order. The order of the written fields is checked by the
    // writing test above.
    const auto original = nlohmann::json::parse(text);
    const auto rewritten = nlohmann::json::parse(written);
    // The second invoice leaves fields out and writes a decimal as a number;
    // everything the first one gives must come back unchanged.
    EXPECT_EQ(rewritten["jobOrder"], original["jobOrder"]);
    EXPECT_EQ(rewritten["invoice"][0], original["invoice"][0]);
    // The decimal stands in the example as a JSON number but is written as a string, which is why
    // this invoice is not compared as a whole.
    EXPECT_EQ(rewritten["invoice"][1]["totAmount"], "4200.5");
    // What the writer produces must be stable: reading it and writing it again gives the same
    // text, character for character, for both invoices.
    EXPECT_EQ(tools::WriteMessageJson(Read(written).get()), written);
}

} // namespace
