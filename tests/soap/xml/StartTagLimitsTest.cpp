// Documents beyond the limits on start tags, generated, read by the parser
// that every response and every request of the mock goes through.
#include "soap/xml/SOAPDocument.h"

#include "soap/base/Exceptions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// " a0="1" a1="1" ..." with `count` attributes named `prefix`0, `prefix`1, ...
std::string Attributes(int count, const std::string& prefix = "a", const std::string& value = "1")
{
    // The value goes in unescaped, so a caller has to pass it as it should stand in the document,
    // with "&lt;" for a less-than sign.
    std::string s;
    for (int i = 0; i < count; ++i)
        s += " " + prefix + std::to_string(i) + "=\"" + value + "\"";
    return s;
}

// " xmlns:p0="urn:0" ..." with `count` declarations of prefixes `prefix`0, ...
std::string Declarations(int count, const std::string& prefix)
{
    // Each prefix gets a URI of its own, p0 urn:0 and p1 urn:1, and counts as one attribute and
    // one declaration in scope.
    std::string s;
    for (int i = 0; i < count; ++i)
        s += " xmlns:" + prefix + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
    return s;
}

// `text` as UTF-16LE with a byte-order mark (ASCII text only).
std::string Utf16(const std::string& text)
{
    std::string out = "\xFF\xFE";
    // A zero byte after each ASCII byte is its UTF-16LE form: "<a" becomes 3C 00 61 00. Other
    // characters would come out wrong.
    for (char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

// The parse error's message, or "" when the document was read.
std::string ErrorOf(const std::string& document)
{
    // Only parse errors become text; any other exception leaves the function and fails the test.
    try {
        const soap::TSOAPDocument parsed(document);
        return {};
    } catch (const soap::EDOMParseError& e) {
        return e.Message();
    }
}

TEST(StartTagLimits, ElementsBeyondTheLimitsAreRefusedWithTheLimitAndTheirLine)
{
    const std::string tooMany = "Element with more than 256 attributes (namespace declarations included)";
    const std::string tooDeep = "More than 256 namespace declarations in scope";
    std::string nested = Declaration + "<r>";
    for (int level = 0; level < 11; ++level)
        nested += "\n<e" + Declarations(25, "p" + std::to_string(level) + "_") + ">";
    struct Case {
        const char* Name;
        std::string Document;
        std::string Error; // "" when the document is read
    };
    // The expected excerpt starts at the line's first character and holds at most 40 characters,
    // fewer if the line ends sooner, as after "<r><a x=1/>". Characters are counted, not bytes: in
    // the ISO-8859-9 case the letter Ğ counts once, though it takes two bytes in the UTF-8
    // message. The mixed case has 24 declarations and 233 attributes, 257 together. The
    // declarations that go out of scope come 150 at a time: two such elements would exceed 256 if
    // the count were not lowered at their end.
    const Case cases[] = {
        {"256 attributes", Declaration + "<a" + Attributes(256) + "/>", ""},
        {"257 attributes", Declaration + "<r>\n<a" + Attributes(257) + "/></r>",
         tooMany + "\r\nLine: 3\r\n<a a0=\"1\" a1=\"1\" a2=\"1\" a3=\"1\" a4=\"1\" a5"},
        {"200,000 attributes", Declaration + "<a" + Attributes(200000) + "/>",
         tooMany + "\r\nLine: 2\r\n<a a0=\"1\" a1=\"1\" a2=\"1\" a3=\"1\" a4=\"1\" a5"},
        {"attributes and declarations together", Declaration + "<a" + Declarations(24, "p") + Attributes(233) + "/>",
         tooMany + "\r\nLine: 2\r\n<a xmlns:p0=\"urn:0\" xmlns:p1=\"urn:1\" xml"},
        {"values holding markup characters", Declaration + "<a" + Attributes(257, "a", "x > y = '&lt;z'") + "/>",
         tooMany + "\r\nLine: 2\r\n<a a0=\"x > y = '&lt;z'\" a1=\"x > y = '&lt"},
        {"in UTF-16", Utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<a" + Attributes(257) + "/>"),
         tooMany + "\r\nLine: 2\r\n<a a0=\"1\" a1=\"1\" a2=\"1\" a3=\"1\" a4=\"1\" a5"},
        {"in ISO-8859-9 after a Turkish letter",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-9\"?>\n<a b=\"\xD0\"" + Attributes(257) + "/>",
         tooMany + "\r\nLine: 2\r\n<a b=\"Ğ\" a0=\"1\" a1=\"1\" a2=\"1\" a3=\"1\" a4="},
        {"declarations in scope, 25 per level", nested, tooDeep + "\r\nLine: 13\r\n<e xmlns:p10_0=\"urn:0\" xmlns:p10_1=\"urn:"},
        {"declarations that went out of scope",
         Declaration + "<r>" + std::string("<e" + Declarations(150, "p") + "/>") + "<e" + Declarations(150, "p") +
             "></e><e" + Declarations(150, "p") + "/></r>",
         ""},
        {"attributes inside a comment, CDATA section and PI",
         Declaration + "<r><!-- <a" + Attributes(257) + "/> --><![CDATA[<a" + Attributes(257) + "/>]]><?pi <a" +
             Attributes(257) + "/> ?></r>",
         ""},
        {"a long text, then such a tag",
         Declaration + "<r><t>" + std::string(3000, 'x') + "</t>\n<a" + Attributes(257) + "/></r>",
         tooMany + "\r\nLine: 3\r\n<a a0=\"1\" a1=\"1\" a2=\"1\" a3=\"1\" a4=\"1\" a5"},
        {"a long text and long values, within the limits",
         Declaration + "<r><t>" + std::string(3000, 'x') + "</t><a" + Attributes(200, "a", std::string(20, 'v')) +
             "/></r>",
         ""},
        {"an error that ends the reading before such a tag",
         Declaration + "<r><a x=1/>\n<b" + Attributes(300) + "/></r>",
         "AttValue: \" or ' expected\r\nLine: 2\r\n<r><a x=1/>"},
        {"a parse error first is reported as such", Declaration + "<a></b><c" + Attributes(10) + "/>",
         "Opening and ending tag mismatch: a line 2 and b\r\nLine: 2\r\n<a></b><c a0=\"1\" a1=\"1\" a2=\"1\" a3=\"1\" a4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The full message is compared, so its wording, line and excerpt are all fixed here.
        EXPECT_EQ(ErrorOf(c.Document), c.Error);
    }
}

} // namespace
