/*
 * Checks how soap::TInvokableClassRegistry stores interface metadata and derives SOAPAction
 * values, option bits and external operation names from it. An interface has to be registered
 * before its action, options or method names, since settings for an unknown interface are dropped
 * without an error. The last test covers soap::ApplyInvokeOptions, which carries an interface's
 * style bits over to the converter options. Each test builds its own registry, so no state passes
 * between them.
 */
#include "soap/remotable/InvRegistry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Only the identifier varies. Each call returns a separate object, which lets a test register two
// descriptions that share an identifier but not an address.
soap::TIntfMetaData TestIntf(const char* iid)
{
    return soap::TIntfMetaData{"ITest", iid, {soap::TIntfMethEntry{"Op", 0, {}, nullptr}}};
}

TEST(InvRegistry, SOAPActionFollowsTheTemplateOrTheNamespace)
{
    struct Case {
        const char* what;
        // An absent template and an empty one differ: with none registered the action is built
        // from namespace and name, while an empty one gives an empty action.
        std::optional<std::string> actionTemplate;
        const char* method;
        const char* expected;
    };
    // In the renamed row, "renamed" finds the entry "RENAMED" despite the case, its wire name is
    // "wireName", and the token is replaced by that to give urn:x#wireName. The token itself is
    // matched with exact case.
    const Case cases[] = {
        {"token replaced", "urn:x#%operationName%", "Op", "urn:x#Op"},
        {"no operation name: template unchanged", "urn:x#%operationName%", "", "urn:x#%operationName%"},
        {"only the first token replaced", "%operationName%/%operationName%", "Op", "Op/%operationName%"},
        {"token in other case stays", "urn:x#%OperationName%", "Op", "urn:x#%OperationName%"},
        {"template without token", "urn:fixed", "Op", "urn:fixed"},
        {"empty template", "", "Op", ""},
        {"external operation name, any case", "urn:x#%operationName%", "renamed", "urn:x#wireName"},
        {"no template: namespace and name", std::nullopt, "Op", "urn:ns#Op"},
        {"no template, no name", std::nullopt, "", "urn:ns#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        soap::TInvokableClassRegistry registry;
        const soap::TIntfMetaData intf = TestIntf("{1}");
        registry.RegisterInterface(intf, "urn:ns", "", "", "");
        // The description lists only "Op", yet this name is accepted: it is not checked against
        // the method table.
        registry.RegisterExternalMethName(intf, "RENAMED", "wireName");
        if (c.actionTemplate)
            registry.RegisterDefaultSOAPAction(intf, *c.actionTemplate);
        EXPECT_EQ(registry.GetActionURIOfInfo(intf, c.method), c.expected);
    }
}

TEST(InvRegistry, InvokeOptionsFollowTheRegistrations)
{
    soap::TInvokableClassRegistry registry;
    const soap::TIntfMetaData withNs = TestIntf("{A}");
    const soap::TIntfMetaData withoutNs = TestIntf("{B}");
    const soap::TIntfMetaData unregistered = TestIntf("{C}");
    // Only the namespace shows up in the option bits; the other texts given here set none. An
    // empty namespace, as in the next call, leaves the bits at 0.
    registry.RegisterInterface(withNs, "urn:a", "UTF-8", "doc", "");
    registry.RegisterInterface(withoutNs, "", "", "", "");
    EXPECT_EQ(registry.GetIntfInvokeOptions("{A}"), soap::ioHasNamespace);
    EXPECT_EQ(registry.GetIntfInvokeOptions("{B}"), 0u);

    registry.RegisterDefaultSOAPAction(withNs, "urn:a#%operationName%");
    registry.RegisterInvokeOptions(withoutNs, soap::ioDocument | soap::ioLiteral);
    // These two calls have no effect, since the interface has no entry; they must not create one
    // either, which the null lookup below confirms.
    registry.RegisterDefaultSOAPAction(unregistered, "urn:c");
    registry.RegisterInvokeOptions(unregistered, soap::ioSOAP12);
    // Registering an action adds its bit to those already present, so the namespace bit survives.
    EXPECT_EQ(registry.GetIntfInvokeOptions("{A}"), soap::ioHasNamespace | soap::ioHasDefaultSOAPAction);
    EXPECT_EQ(registry.GetIntfInvokeOptions("{B}"), soap::ioDocument | soap::ioLiteral);
    EXPECT_EQ(registry.GetIntfInvokeOptions("{C}"), 0u);
    EXPECT_EQ(registry.GetInterface("{C}"), nullptr);
    // With neither template nor namespace, the action is an empty namespace, "#" and the method
    // name.
    EXPECT_EQ(registry.GetActionURIOfInfo(unregistered, "Op"), "#Op");
}

TEST(InvRegistry, RepeatedInterfaceRegistrationChangesNothing)
{
    soap::TInvokableClassRegistry registry;
    const soap::TIntfMetaData first = TestIntf("{A}");
    const soap::TIntfMetaData second = TestIntf("{A}");
    registry.RegisterInterface(first, "urn:a", "", "", "");
    registry.RegisterDefaultSOAPAction(first, "urn:a#%operationName%");
    // The first repeat uses the same object with another namespace, the second another object with
    // the same identifier and no namespace. Neither may replace the entry, clear its namespace bit
    // or lose the action registered in between.
    registry.RegisterInterface(first, "urn:other", "", "", "");
    registry.RegisterInterface(second, "", "", "", "");
    // Compares addresses: the registry hands back the very object it was given, so the metadata
    // has to outlive the lookups.
    EXPECT_EQ(registry.GetInterface("{A}"), &first);
    EXPECT_EQ(registry.GetNamespaceByGUID("{A}"), "urn:a");
    EXPECT_EQ(registry.GetIntfInvokeOptions("{A}"), soap::ioHasNamespace | soap::ioHasDefaultSOAPAction);
    EXPECT_EQ(registry.GetActionURIOfInfo(first, "Op"), "urn:a#Op");
}

TEST(InvRegistry, LookupsByIdentifierAreExact)
{
    soap::TInvokableClassRegistry registry;
    const soap::TIntfMetaData intf = TestIntf("{ABC-def}");
    registry.RegisterInterface(intf, "urn:a", "", "", "");
    EXPECT_EQ(registry.GetInterface("{ABC-def}"), &intf);
    // Both letter case and the braces count. An identifier that is not found gives a null
    // interface and an empty namespace, not an exception.
    EXPECT_EQ(registry.GetInterface("{abc-def}"), nullptr);
    EXPECT_EQ(registry.GetInterface("ABC-def"), nullptr);
    EXPECT_EQ(registry.GetNamespaceByGUID("{ABC-DEF}"), "");
}

TEST(InvRegistry, ExternalOperationNameIsMatchedWithoutRegardToCase)
{
    soap::TInvokableClassRegistry registry;
    const soap::TIntfMetaData intf = TestIntf("{A}");
    registry.RegisterExternalMethName(intf, "Op", "dropped"); // no entry yet
    // Without an external name, the method name comes back as it was asked for.
    EXPECT_EQ(registry.GetMethExternalName(intf, "Op"), "Op");
    registry.RegisterInterface(intf, "urn:a", "", "", "");
    registry.RegisterExternalMethName(intf, "GetItem", "getItemRequest");
    registry.RegisterExternalMethName(intf, "GETITEM", "later"); // same operation: ignored
    EXPECT_EQ(registry.GetMethExternalName(intf, "getitem"), "getItemRequest");
    EXPECT_EQ(registry.GetMethExternalName(intf, "GetItem"), "getItemRequest");
    // The name given before the interface existed was not kept for later, so "Op" still has no
    // external name.
    EXPECT_EQ(registry.GetMethExternalName(intf, "Op"), "Op");
}

TEST(ApplyInvokeOptions, StyleOptionsFollowTheInterfaceOthersAreKept)
{
    struct Case {
        soap::TSOAPConvertOptions converter;
        soap::TIntfInvokeOptions invoke;
        soap::TSOAPConvertOptions expected;
    };
    // These three bits are overwritten from the interface, set or cleared; the remaining converter
    // bits pass through.
    const soap::TSOAPConvertOptions style = soap::soDocument | soap::soLiteralParams | soap::soSOAP12;
    // The first row clears all three style bits, as the interface has none of them, and the second
    // sets all three. In the third, SOAP 1.2 is cleared and document style set, while
    // soSendUntyped is kept.
    const Case cases[] = {
        {soap::DefaultConvertOptions | style, soap::ioHasNamespace | soap::ioHasDefaultSOAPAction,
         soap::DefaultConvertOptions},
        {soap::DefaultConvertOptions, soap::ioDocument | soap::ioLiteral | soap::ioSOAP12,
         soap::DefaultConvertOptions | style},
        {soap::soSendUntyped | soap::soSOAP12, soap::ioDocument, soap::soSendUntyped | soap::soDocument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.converter);
        EXPECT_EQ(soap::ApplyInvokeOptions(c.converter, c.invoke), c.expected);
    }
}

} // namespace
