/*
 * Pins the exact XML that soap::WriteRpcMessage produces for RPC parts, and the inputs for which
 * it throws instead. Small remotable classes are declared through field-list macros, entered in
 * the process-wide class registry by RegisterTypes and passed to the writer by address. Whole
 * documents are compared as Head, a varying middle and Tail, so one differing byte fails a test.
 * Tests that write real objects call RegisterTypes first, because the writer takes type names,
 * namespaces and renamed fields from that registry.
 */
#include "soap/message/RpcMessageWriter.h"

#include "soap/base/Exceptions.h"
#include "soap/remotable/Property.h"
#include "soap/remotable/RemClassRegistry.h"
#include "soap/remotable/XSDateTime.h"
#include "soap/remotable/XSDecimal.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using soap::TRpcPart;

// Registered as "farType" in a namespace of its own, so the expected XML shows which names come
// from the field, which from the registration and which from the class. Its two scalar objects are
// written in place, without an identifier.
class far : public soap::TRemotable {
#define far_FIELDS(P) P(soap::TXSDecimal, amount) P(soap::TXSDateTime, when)
    SOAP_REMOTABLE(far, far_FIELDS)
};

// Has one field of each simple kind. Fields that were never set are still written: the text as an
// empty element, the count as 0 and the flag as false.
class leaf : public soap::TRemotable {
#define leaf_FIELDS(P) P(std::string, text) P(soap::Integer, count) P(soap::Boolean, flag)
    SOAP_REMOTABLE(leaf, leaf_FIELDS)
};

// The field order matters: the writer follows it when it hands out identifiers and namespace
// prefixes, so moving a field changes the expected document.
class node : public soap::TRemotable {
#define node_FIELDS(P) P(std::string, kind_) P(far, first) P(soap::TArrayOf<leaf>, leaves) P(leaf, last)
    SOAP_REMOTABLE(node, node_FIELDS)
};

// Must stay out of RegisterTypes. That registry is shared by the whole process, so a registration
// made anywhere in this program would break the test that expects the error.
class unlisted : public soap::TRemotable {
#define unlisted_FIELDS(P) P(std::string, text)
    SOAP_REMOTABLE(unlisted, unlisted_FIELDS)
};

class holdsUnlisted : public soap::TRemotable {
#define holdsUnlisted_FIELDS(P) P(soap::TArrayOf<unlisted>, items)
    SOAP_REMOTABLE(holdsUnlisted, holdsUnlisted_FIELDS)
};

// The static initializer runs on the first call only, so each test can call this without depending
// on which test ran before.
void RegisterTypes()
{
    static const bool once = [] {
        auto& r = soap::RemClassRegistry();
        r.RegisterXSClass(node::StaticType(), "urn:a", "node", "");
        // Has to come after the class registration, because the registry drops property names for
        // a type it does not know yet.
        r.RegisterExternalPropName(node::StaticType(), "kind_", "[ExtName=\"kind\"]");
        r.RegisterXSClass(far::StaticType(), "urn:b", "farType", "");
        r.RegisterXSInfo(soap::TArrayOf<leaf>::StaticType(), "urn:a", "Array_Of_leaf", "");
        r.RegisterXSClass(leaf::StaticType(), "urn:c", "leaf", "");
        r.RegisterXSClass(holdsUnlisted::StaticType(), "urn:a", "holdsUnlisted", "");
        r.RegisterXSInfo(soap::TArrayOf<unlisted>::StaticType(), "urn:a", "Array_Of_unlisted", "");
        return true;
    }();
    (void)once;
}

// Stops inside the Body start tag, before its closing bracket, because the writer adds further
// xmlns:NSn declarations there when objects need them. Each expected text therefore supplies the
// ">" itself.
const std::string Head =
    "<?xml version=\"1.0\"?>\n"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
    "<SOAP-ENV:Body xmlns:NS1=\"urn:ops\" SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"";
const std::string Tail = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

// Passes no options, so these tests run with the writer's defaults; the test for refused message
// forms calls WriteRpcMessage directly to vary them.
std::string Write(const std::vector<TRpcPart>& parts, std::string_view operation = "op")
{
    return soap::WriteRpcMessage("urn:ops", operation, parts);
}

TEST(RpcMessageWriter, WritesSimplePartsTypedAndEscaped)
{
    // The smallest 32-bit value is spelled as a subtraction because 2147483648 does not fit in an
    // int before the minus sign is applied.
    const std::string doc = Write({
        {"s", &soap::StringType(), std::string("a&b<c>d\"e")},
        {"e", &soap::StringType(), std::string()},
        {"i", &soap::IntegerType(), soap::Integer{-2147483647 - 1}},
        {"b", &soap::BooleanType(), soap::Boolean{true}},
        {"nothing", &leaf::StaticType(), static_cast<const soap::TRemotable*>(nullptr)},
    });
    // In element text &, < and > are escaped while the double quote stays as it is. The null
    // object becomes a nil element without a type, and its class adds no namespace declaration to
    // the Body tag.
    EXPECT_EQ(doc, Head + "><NS1:op>"
                          "<s xsi:type=\"xsd:string\">a&amp;b&lt;c&gt;d\"e</s>"
                          "<e xsi:type=\"xsd:string\"/>"
                          "<i xsi:type=\"xsd:int\">-2147483648</i>"
                          "<b xsi:type=\"xsd:boolean\">true</b>"
                          "<nothing xsi:nil=\"true\"/>"
                          "</NS1:op>" +
                          Tail);
}

TEST(RpcMessageWriter, OperationWithoutPartsIsAnEmptyElement)
{
    EXPECT_EQ(Write({}, "Ping"), Head + "><NS1:Ping/>" + Tail);
}

// Identifiers in depth-first pre-order, elements in identifier order, named
// after the holding field or after the class; prefixes in the order the
// namespaces are first needed (an array needs its element class's namespace
// even when empty).
TEST(RpcMessageWriter, NumbersObjectsDepthFirstAndNamesThemAfterFieldOrClass)
{
    RegisterTypes();
    node root;
    root.set_kind_("k");
    auto f = std::make_unique<far>();
    // The setters return the object they replace, so a null result confirms that the field was
    // empty before.
    EXPECT_EQ(f->set_amount(std::make_unique<soap::TXSDecimal>("1234567.5")), nullptr);
    EXPECT_EQ(root.set_first(std::move(f)), nullptr);
    root.get_leaves().Add()->set_text("one");
    // The null slot counts in the array length, giving leaf[3], but takes no identifier: the
    // leaves around it get 3 and 4.
    root.get_leaves().Append(nullptr);
    leaf* third = root.get_leaves().Add();
    third->set_count(7);
    third->set_flag(true);
    EXPECT_EQ(root.set_last(std::make_unique<leaf>()), nullptr);

    // Shows that an object without content still gets an identifier, that its null fields become
    // nil, and that its empty array is written as leaf[0].
    node empty;
    const std::string doc = Write({
        {"root", &node::StaticType(), &root},
        {"other", &node::StaticType(), &empty},
    });
    // Identifiers run root 1, first 2, the two leaves 3 and 4, last 5, then the second part 6.
    // Prefixes follow the same walk: node brings urn:a as NS2, far urn:b as NS3, leaf urn:c as
    // NS4. The object held by "first" is written as NS3:first, so the local name comes from the
    // field but the prefix from the object's class. Array items have no field name of their own
    // and appear as NS4:leaf.
    EXPECT_EQ(doc,
              Head + " xmlns:NS2=\"urn:a\" xmlns:NS3=\"urn:b\" xmlns:NS4=\"urn:c\">"
                     "<NS1:op><root href=\"#1\"/><other href=\"#6\"/></NS1:op>"
                     "<NS2:node id=\"1\" xsi:type=\"NS2:node\">"
                     "<kind xsi:type=\"xsd:string\">k</kind>"
                     "<first href=\"#2\"/>"
                     "<leaves xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"NS4:leaf[3]\">"
                     "<item href=\"#3\"/><item xsi:nil=\"true\"/><item href=\"#4\"/></leaves>"
                     "<last href=\"#5\"/>"
                     "</NS2:node>"
                     "<NS3:first id=\"2\" xsi:type=\"NS3:farType\">"
                     "<amount xsi:type=\"xsd:decimal\">1234567.5</amount><when xsi:nil=\"true\"/>"
                     "</NS3:first>"
                     "<NS4:leaf id=\"3\" xsi:type=\"NS4:leaf\"><text xsi:type=\"xsd:string\">one</text>"
                     "<count xsi:type=\"xsd:int\">0</count><flag xsi:type=\"xsd:boolean\">false</flag></NS4:leaf>"
                     "<NS4:leaf id=\"4\" xsi:type=\"NS4:leaf\"><text xsi:type=\"xsd:string\"/>"
                     "<count xsi:type=\"xsd:int\">7</count><flag xsi:type=\"xsd:boolean\">true</flag></NS4:leaf>"
                     "<NS4:last id=\"5\" xsi:type=\"NS4:leaf\"><text xsi:type=\"xsd:string\"/>"
                     "<count xsi:type=\"xsd:int\">0</count><flag xsi:type=\"xsd:boolean\">false</flag></NS4:last>"
                     "<NS2:node id=\"6\" xsi:type=\"NS2:node\"><kind xsi:type=\"xsd:string\"/>"
                     "<first xsi:nil=\"true\"/>"
                     "<leaves xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"NS4:leaf[0]\"/>"
                     "<last xsi:nil=\"true\"/></NS2:node>" +
                  Tail);
}

TEST(RpcMessageWriter, ObjectMetTwiceIsWrittenOnceAndReferencedByItsFirstIdentifier)
{
    RegisterTypes();
    node root;
    leaf* shared = root.get_leaves().Add();
    EXPECT_EQ(root.set_last(std::unique_ptr<leaf>(shared)), nullptr); // borrowed: handed back before the tree dies
    std::string doc;
    // While the document is written, both the array and the "last" field own the same leaf. The
    // field has to give it up on the normal and on the exceptional path, otherwise the destruction
    // of root would delete it twice.
    try {
        doc = Write({{"root", &node::StaticType(), &root}, {"again", &leaf::StaticType(), shared}});
    } catch (...) {
        root.set_last(nullptr).release();
        throw;
    }
    // set_last returns the old object in a unique_ptr; release() drops that ownership without
    // deleting, which leaves the array as the sole owner.
    root.set_last(nullptr).release();
    // The leaf namespace is NS3 here, not NS4, because no far object is written and so urn:b is
    // never declared. Root takes identifier 1 and the leaf 2, so an identifier 3 would mean that
    // the leaf had been written a second time.
    const std::string sharedElement = "<NS3:leaf id=\"2\" xsi:type=\"NS3:leaf\">";
    EXPECT_NE(doc.find("<item href=\"#2\"/>"), std::string::npos) << doc;
    EXPECT_NE(doc.find("<last href=\"#2\"/>"), std::string::npos) << doc;
    EXPECT_NE(doc.find("<again href=\"#2\"/>"), std::string::npos) << doc;
    EXPECT_EQ(doc.find(" id=\"3\""), std::string::npos) << doc;
    EXPECT_NE(doc.find(sharedElement), std::string::npos) << doc;
}

TEST(RpcMessageWriter, UnregisteredTypeRaisesItsName)
{
    RegisterTypes();
    struct Case {
        const char* what;
        std::vector<TRpcPart> parts;
        std::string name;
    };
    unlisted u;
    // The array stays empty, so the error comes from naming the element class in the array type,
    // not from writing an item.
    holdsUnlisted h; // registered itself, its array element class is not
    const Case cases[] = {
        {"part", {{"p", &unlisted::StaticType(), &u}}, "unlisted"},
        {"array element class", {{"p", &holdsUnlisted::StaticType(), &h}}, "unlisted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Write(c.parts);
            // Reached only if nothing was thrown; FAIL also leaves the test function, so later
            // cases are then not run.
            FAIL() << "no exception";
        } catch (const soap::ESOAPDomConvertError& e) {
            EXPECT_EQ(e.Message(), "Remotable Type " + c.name + " not registered");
        }
    }
}

TEST(RpcMessageWriter, RefusesMismatchedPartsAndOtherMessageForms)
{
    struct Case {
        const char* what;
        std::vector<TRpcPart> parts;
        soap::TSOAPConvertOptions options;
    };
    // Each row breaks one rule. The rows on message form pass no parts, so only the option can be
    // the cause. The array part is refused although its pointer is null, whereas a null part of a
    // plain class is accepted and written as nil.
    const Case cases[] = {
        {"text for an int", {{"p", &soap::IntegerType(), std::string("1")}}, soap::DefaultConvertOptions},
        {"array part", {{"p", &soap::TArrayOf<leaf>::StaticType(), static_cast<const soap::TRemotable*>(nullptr)}},
         soap::DefaultConvertOptions},
        {"document style", {}, soap::DefaultConvertOptions | soap::soDocument},
        {"literal", {}, soap::DefaultConvertOptions | soap::soLiteralParams},
        {"SOAP 1.2", {}, soap::DefaultConvertOptions | soap::soSOAP12},
        {"untyped", {}, soap::DefaultConvertOptions | soap::soSendUntyped},
        {"objects in place", {}, soap::DefaultConvertOptions & ~soap::soSendMultiRefObj},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(soap::WriteRpcMessage("urn:ops", "op", c.parts, c.options), std::invalid_argument);
    }
}

} // namespace
