/*
 * Checks escaping for XML text and for attribute values, first against exact expected bytes and
 * then by letting libxml2 read the result back. Both functions append to a string, which the
 * second test uses to build a whole document piece by piece. Characters that XML does not allow
 * are replaced and so cannot be read back; the second test therefore uses only allowed ones.
 */
#include "soap/base/XmlEscape.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <string>

namespace {

TEST(XmlEscape, EscapesMarkupAndReplacesWhatXmlDoesNotAllow)
{
    struct Case {
        const char* what;
        std::string in;
        std::string text;
        std::string attribute;
    };
    // U+FFFD, the replacement character. Broken UTF-8 gets one for each byte, so the surrogate ED
    // A0 80 gives three; U+FFFE is well formed though not allowed, and its three bytes give one.
    const std::string fffd = "\xEF\xBF\xBD";
    // An XML parser turns a plain CR into a line feed, and a plain tab or line feed in an
    // attribute into a blank. Hence CR is a reference in both forms, tab and line feed only in
    // attributes.
    const Case cases[] = {
        {"plain", "abc", "abc", "abc"},
        {"empty", "", "", ""},
        {"markup", "a&b<c>d\"e'", "a&amp;b&lt;c&gt;d\"e'", "a&amp;b&lt;c>d&quot;e'"},
        {"white space", "a\tb\nc\rd", "a\tb\nc&#13;d", "a&#9;b&#10;c&#13;d"},
        {"Turkish", "\xC4\xB0stanbul \xC5\x9F\xC3\xBC", "\xC4\xB0stanbul \xC5\x9F\xC3\xBC",
         "\xC4\xB0stanbul \xC5\x9F\xC3\xBC"},
        {"four-byte", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"controls", std::string("a\x01" "b\x1F" "c\0d", 7), "a" + fffd + "b" + fffd + "c" + fffd + "d",
         "a" + fffd + "b" + fffd + "c" + fffd + "d"},
        {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", fffd + fffd, fffd + fffd},
        {"surrogate", "x\xED\xA0\x80y", "x" + fffd + fffd + fffd + "y", "x" + fffd + fffd + fffd + "y"},
        {"overlong", "\xC0\xAF", fffd + fffd, fffd + fffd},
        {"cut short at end", "ab\xC3", "ab" + fffd, "ab" + fffd},
        {"lone continuation", "\x80z", fffd + "z", fffd + "z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with a markup character to show that the function appends and leaves what is
        // already there unescaped.
        std::string text = "<";
        soap::AppendEscapedText(text, c.in);
        EXPECT_EQ(text, "<" + c.text);
        std::string attribute;
        soap::AppendEscapedAttribute(attribute, c.in);
        EXPECT_EQ(attribute, c.attribute);
    }
}

TEST(XmlEscape, EscapedTextAndAttributeReadBackUnchanged)
{
    // The CR LF and the tab would come back changed if they were written plainly, so this text
    // fails for a missing reference as well as for missing markup escapes.
    const std::string original = "R&D <\"AT\"> \xC3\xA7\xC4\x9F\r\nline\ttab & done";
    std::string doc = "<?xml version=\"1.0\"?><e a=\"";
    soap::AppendEscapedAttribute(doc, original);
    doc += "\">";
    soap::AppendEscapedText(doc, original);
    doc += "</e>";
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> parsed(
        xmlReadMemory(doc.data(), static_cast<int>(doc.size()), nullptr, "UTF-8", XML_PARSE_NONET), &xmlFreeDoc);
    ASSERT_NE(parsed, nullptr) << doc;
    xmlNode* root = xmlDocGetRootElement(parsed.get());
    // Takes over the string libxml2 allocated: copies it, then releases it with xmlFree.
    const auto read = [](xmlChar* s) {
        std::string out(reinterpret_cast<const char*>(s));
        xmlFree(s);
        return out;
    };
    EXPECT_EQ(read(xmlNodeGetContent(root)), original);
    EXPECT_EQ(read(xmlGetProp(root, BAD_CAST "a")), original);
}

} // namespace
