// The tree that a parsed document keeps: texts of every length and shape
#include "tests/support/TreeReader.h"
// (libxml2 hands long ones over in many pieces), attributes, the reference
// table; generated documents, so that texts cross the blocks the tree is
// kept in.
#include "soap/xml/SOAPDocument.h"

#include "soap/base/Exceptions.h"
#include "soap/xml/IdTable.h"
#include "soap/xml/ParserInput.h"

#include <gtest/gtest.h>

#include <libxml/dict.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// `unit` repeated until the text has at least `size` bytes.
std::string Repeated(const std::string& unit, std::size_t size)
{
    std::string s;
    // Whole units are added, so a multi-byte character is never cut and the result can overshoot:
    // a unit of 10 bytes and a size of 15 give 20. The unit must not be empty, or the loop would
    // not end.
    while (s.size() < size)
        s += unit;
    return s;
}

TEST(SOAPDocument, KeepsEveryTextWholeWhateverItsLengthAndPieces)
{
    struct Case {
        const char* Name;
        std::string Written; // the element's content as written
        std::string Text;    // its value; "" for the one made from Written
    };
    const std::string turkish = Repeated("Fatura satırı: geçersiz değer; ", 300000);
    const std::string ascii = Repeated("0123456789", 200000);
    const std::string escaped = Repeated("a&amp;b&lt;ç ", 100000);
    // An empty Text sends the case through the decoding loop below; the other cases give their
    // value directly.
    const Case cases[] = {
        {"one character", "x", "x"},
        {"short, non-ASCII", "İş", "İş"},
        {"long ASCII", ascii, ascii},
        {"long, in many pieces", turkish, turkish},
        {"references", escaped, ""},
    };
    // All cases in one document, one after another, with smaller elements
    // in between, so that texts start anywhere in the blocks of the tree.
    std::string doc = "<r>";
    for (const Case& c : cases)
        doc += "<t>" + c.Written + "</t><s a=\"1\">z</s>";
    doc += "</r>";
    const soap::TSOAPDocument parsed(doc);
    // The walk takes two elements per case, the t that holds the text and the small s after it,
    // and so stays in step with the loop that wrote them.
    const soap::TSOAPNode* t = parsed.DocumentElement()->FirstElementChild();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(t->FirstChild(), nullptr);
        // However many pieces the parser delivers, they have to end up joined in a single node.
        EXPECT_EQ(t->FirstChild()->NextSibling(), nullptr) << "one text node";
        if (c.Text.empty()) {
            // The expected text is made from the written one.
            std::string expected;
            // Undoes just the two references that the escaped text uses. For "&amp;" the index
            // moves on by 4 here and by 1 in the loop header, which passes its five bytes; other
            // bytes are copied as they are.
            for (std::size_t i = 0; i < c.Written.size(); ++i) {
                if (c.Written.compare(i, 5, "&amp;") == 0) {
                    expected += '&';
                    i += 4;
                } else if (c.Written.compare(i, 4, "&lt;") == 0) {
                    expected += '<';
                    i += 3;
                } else {
                    expected += c.Written[i];
                }
            }
            EXPECT_EQ(t->FirstChild()->Value(), expected);
        } else {
            EXPECT_EQ(t->FirstChild()->Value(), c.Text);
        }
        // The neighbour is checked as well, since a long text that spilled over its end would
        // damage what is stored next to it.
        const soap::TSOAPNode* s = t->NextElementSibling();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->FirstChild()->Value(), "z");
        ASSERT_EQ(s->Attributes().size(), 1u);
        EXPECT_EQ(s->Attributes()[0].Value, "1");
        t = s->NextElementSibling();
    }
}

TEST(SOAPDocument, KeepsNodesOfEveryKindWithTheirNamesAndContent)
{
    // The text is compared with the output of NodeXML, so it has to be written the way that
    // function writes it, with empty elements closed in their own tag and the ampersand escaped.
    const std::string doc = "<r xmlns:p=\"urn:p\" a=\"1&amp;2\">text<!--note--><?pi data?><![CDATA[<raw>]]>"
                            "<p:e p:b=\"x\" id=\"7\"/><!----><e/></r>";
    const soap::TSOAPDocument parsed(doc);
    const soap::TSOAPNode* r = parsed.DocumentElement();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(tree_oracle::NodeXML(*r), doc);
    struct Case {
        soap::TSOAPNodeKind Kind;
        const char* Name;
        const char* Value;
    };
    // Elements are listed by local name without their prefix, so p:e and e both appear as "e", and
    // their own value is empty. The comment without content still has to be a node of its own.
    const Case children[] = {
        {soap::TSOAPNodeKind::Text, "", "text"},
        {soap::TSOAPNodeKind::Comment, "", "note"},
        {soap::TSOAPNodeKind::ProcessingInstruction, "pi", "data"},
        {soap::TSOAPNodeKind::CData, "", "<raw>"},
        {soap::TSOAPNodeKind::Element, "e", ""},
        {soap::TSOAPNodeKind::Comment, "", ""},
        {soap::TSOAPNodeKind::Element, "e", ""},
    };
    const soap::TSOAPNode* n = r->FirstChild();
    for (const Case& c : children) {
        SCOPED_TRACE(c.Name + std::string(" ") + c.Value);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->Kind(), c.Kind);
        EXPECT_EQ(n->IsElement(), c.Kind == soap::TSOAPNodeKind::Element);
        EXPECT_EQ(n->LocalName(), c.Name);
        EXPECT_EQ(n->Value(), c.Value);
        EXPECT_EQ(n->Parent(), r);
        if (c.Kind != soap::TSOAPNodeKind::Element) {
            EXPECT_TRUE(n->Attributes().empty());
        }
        n = n->NextSibling();
    }
    EXPECT_EQ(n, nullptr);
    // The declaration of p counts as an attribute and keeps its place in the tag, before a.
    ASSERT_EQ(r->Attributes().size(), 2u);
    EXPECT_TRUE(r->Attributes()[0].IsNamespaceDeclaration());
    EXPECT_EQ(r->UnprefixedAttribute("a"), "1&2");
    const soap::TSOAPNode* e = r->FirstElementChild();
    EXPECT_EQ(e->Namespace(), "urn:p");
    EXPECT_EQ(e->Attribute("urn:p", "b"), "x");
    // Target takes a reference with its leading "#" and finds the element by its unprefixed id,
    // here the 7 on p:e.
    EXPECT_EQ(parsed.Target("#7"), e);
}

TEST(SOAPDocument, FindsEveryReferenceTargetInAnyOrderAndRefusesTwoEqualIds)
{
    constexpr int Count = 3000;
    std::string doc = "<r>";
    for (int i = 0; i < Count; ++i)
        doc += "<e id=\"" + std::to_string(i) + "\">" + std::to_string(i) + "</e>";
    const soap::TSOAPDocument parsed(doc + "</r>");
    struct Case {
        const char* Name;
        std::vector<int> Order;
    };
    std::vector<int> forward, backward, strided;
    for (int i = 0; i < Count; ++i) {
        forward.push_back(i);
        backward.push_back(Count - 1 - i);
        // 7 and 3000 have no common factor, so each id is visited exactly once: 0, 7 and so on up
        // to 2996, then 3, 10 and onwards.
        strided.push_back((i * 7) % Count);
    }
    // All three orders run against the same parsed document, so a later order also meets whatever
    // state the earlier lookups left behind.
    for (const Case& c : {Case{"document order", forward}, Case{"reverse", backward}, Case{"strided", strided}}) {
        SCOPED_TRACE(c.Name);
        for (const int i : c.Order) {
            const soap::TSOAPNode* target = parsed.Target("#" + std::to_string(i));
            ASSERT_NE(target, nullptr) << i;
            ASSERT_EQ(target->FirstChild()->Value(), std::to_string(i));
        }
        // The ids end at 2999, so "#3000" is the first one without a target. The bare "1" below
        // names an existing id but lacks the "#", and so is no reference.
        EXPECT_EQ(parsed.Target("#" + std::to_string(Count)), nullptr);
        EXPECT_EQ(parsed.Target(std::to_string(1)), nullptr);
    }

    // The second text repeats an empty id at another depth: an empty id is still an id, and equal
    // ones are refused across the whole document, not just among siblings.
    for (const char* twice : {"<r><e id=\"a\"/><e id=\"a\"/></r>", "<r><e id=\"\"/><f><e id=\"\"/></f></r>"}) {
        SCOPED_TRACE(twice);
        try {
            const soap::TSOAPDocument duplicate(twice);
            ADD_FAILURE() << "no error";
        } catch (const soap::EListError& e) {
            EXPECT_STREQ(e.what(), "Duplicates not allowed");
        }
    }
}

// A thread's parses share one parser context, reset between them: each must
// read its document as if it were the first.
TEST(SOAPDocument, ReadsEachDocumentOfAThreadAsIfItWereTheFirst)
{
    struct Case {
        const char* Name;
        std::string Document;
        const char* Text;  // the document element's text; nullptr: refused
        const char* Error; // part of the refusal
    };
    // The length is given because the text holds NUL bytes, at which a plain conversion would stop
    // after three bytes. It is 2 bytes of mark and 9 characters of 2 bytes each, 20 in all.
    const std::string utf16 = std::string("\xff\xfe<\0a\0>\0o\0k\0<\0/\0a\0>\0", 20);
    // The order of the cases matters, as each one leaves something behind for the next: open
    // elements, a declared prefix, a document type, an encoding or an overfull dictionary. The
    // case after it shows that none of this survives.
    const Case cases[] = {
        {"stopped inside a prefixed element", "<p:a xmlns:p=\"urn:x\"><p:b>", nullptr, "Line"},
        {"the prefix it declared, undeclared here", "<p:c/>", nullptr, "p"},
        {"a document type", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", nullptr, "DTD"},
        {"after the document type", "<a>ok</a>", "ok", nullptr},
        {"Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xe7</a>", "\xc3\xa7", nullptr},
        {"UTF-16 with its mark", utf16, "ok", nullptr},
        {"UTF-8 after UTF-16", "<a>\xc3\xa7</a>", "\xc3\xa7", nullptr},
        {"a name beyond the kept dictionary's bound",
         "<r>" + [] {
             std::string names;
             // Counting from 0 up to and including the bound makes one distinct name more than may
             // be kept, even without r.
             for (std::size_t i = 0; i <= soap::TParserContext::MaxKeptNames; ++i)
                 names += "<n" + std::to_string(i) + "/>";
             return names;
         }() + "ok</r>",
         "ok", nullptr},
        {"after it", "<a>ok</a>", "ok", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            const soap::TSOAPDocument parsed(c.Document);
            ASSERT_NE(c.Text, nullptr) << "not refused";
            const soap::TSOAPNode* text = parsed.DocumentElement()->FirstChild();
            // Only the case with the many names has elements before its text; in the others the
            // first child is already the text.
            while (text && text->IsElement())
                text = text->NextSibling();
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->Value(), c.Text);
        } catch (const soap::EDOMParseError& e) {
            // A refusal of a document that should have been read fails here and shows the parser's
            // message.
            ASSERT_EQ(c.Text, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.Error), std::string::npos) << e.what();
        }
    }
}

// The names of a thread's last document are found in the dictionary of its
// next parse, unless there were too many, or too long, to keep.
TEST(ParserContext, KeepsAThreadsLastContextUnlessItsDictionaryGrewPastItsBounds)
{
    // Takes the thread's context as the next parse would, and asks its dictionary for the name.
    // xmlDictExists only looks, whereas xmlDictLookup would add the name and so falsify later
    // checks; the length -1 makes it measure the string itself.
    const auto nextHas = [](const char* name) {
        soap::TChunkReader reader{"<a/>"};
        const soap::TParserContext next(reader);
        return xmlDictExists(next.get()->dict, reinterpret_cast<const xmlChar*>(name), -1) != nullptr;
    };
    (void)soap::TSOAPDocument("<kept-name/>");
    EXPECT_TRUE(nextHas("kept-name"));

    // The document element is kept-name again, so the name was in this parse's dictionary too. Not
    // finding it afterwards means the dictionary was dropped, not that the name was missing from
    // the last document.
    std::string many = "<kept-name>";
    for (std::size_t i = 0; i <= soap::TParserContext::MaxKeptNames; ++i)
        many += "<n" + std::to_string(i) + "/>";
    (void)soap::TSOAPDocument(many + "</kept-name>");
    EXPECT_FALSE(nextHas("kept-name"));

    // Few names, but long ones.
    (void)soap::TSOAPDocument("<kept-name/>");
    std::string longNames = "<kept-name>";
    const std::size_t length = 40000;
    // Stops once the padding alone exceeds the bound on bytes. With 40000 bytes per name this
    // takes few names, so it is the bound on bytes that is tested and not the one on their number.
    for (std::size_t i = 0; i * length <= soap::TParserContext::MaxKeptNameBytes; ++i)
        longNames += "<n" + std::to_string(i) + std::string(length, 'x') + "/>";
    (void)soap::TSOAPDocument(longNames + "</kept-name>");
    EXPECT_FALSE(nextHas("kept-name"));
}

TEST(IdTable, SealsAppendedIdsKeepingTheFirstOfEqualOnes)
{
    // Invented addresses, 16 bytes apart: node(0) is 0x1000 and node(5) is 0x1050. They serve only
    // to be compared and must not be dereferenced.
    const auto node = [](std::size_t i) { return reinterpret_cast<const soap::TSOAPNode*>(0x1000 + 16 * i); };
    // A deque leaves its strings in place when more are added at the end, so views of earlier ids
    // stay valid; a vector would move them.
    std::deque<std::string> ids;
    soap::TIdTable table;
    EXPECT_TRUE(table.Seal()) << "nothing appended";
    for (std::size_t i = 0; i < 1000; ++i) {
        ids.push_back("id" + std::to_string(i));
        table.Append(ids.back(), node(i));
    }
    EXPECT_EQ(table.Find("id5"), nullptr) << "not before Seal";
    EXPECT_TRUE(table.Seal());
    ids.push_back("id5");
    table.Append(ids.back(), node(5000));
    ids.push_back("new");
    table.Append(ids.back(), node(5001));
    ids.push_back("new");
    table.Append(ids.back(), node(5002));
    // False for two reasons at once: id5 repeats an id sealed before, and "new" occurs twice
    // within this batch. The first "new" is entered all the same, as the lookups below show.
    EXPECT_FALSE(table.Seal());
    // This covers id5, which must still lead to node(5) and not to the node(5000) appended later.
    for (std::size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(table.Find("id" + std::to_string(i)), node(i));
    EXPECT_EQ(table.Find("new"), node(5001));
    // Insert sees the ids that came in through Append and Seal, so both ways of entering share one
    // set of ids.
    EXPECT_FALSE(table.Insert("new", node(6000)));
    EXPECT_TRUE(table.Insert("newer", node(6001)));
    EXPECT_EQ(table.Find("newer"), node(6001));
    EXPECT_EQ(table.Find("id1000"), nullptr);
}

} // namespace
