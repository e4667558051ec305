/*
 * Checks what InitITorvexa1 puts into the two registries reached through soap::InvRegistry() and
 * soap::RemClassRegistry(). The fixture runs the registration before each test; the tests then
 * look up the interface entry, the XML names of types and the element names of properties. One
 * test registers known keys again with other values and expects the first values to stay. The last
 * one walks the type tree from the request and response roots and looks up each type it reaches.
 */
#include "binding/ITorvexa.h"
#include "binding/Namespaces.h"
#include "binding/Registrations.h"
#include "binding/addCosts.h"
#include "binding/additionalFields.h"
#include "binding/additionalFields2.h"
#include "binding/bom.h"
#include "binding/errors.h"
#include "binding/invoiceLine.h"
#include "binding/partnerAddress2.h"
#include "binding/partners2.h"
#include "soap/remotable/InvRegistry.h"
#include "soap/remotable/RemClassRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ITorvexa1 {
namespace {

// Key for the lookups by GUID. InterfaceEntry ties it to ITorvexa::MetaData(), so it has to change
// together with the binding's own GUID.
const char* const IID = "{C021297A-2F54-3574-87CE-46DC7D31B45F}";

// SetUp runs once per test while the registries live on outside the fixture, so tests that share a
// process call InitITorvexa1 repeatedly. The registration therefore has to tolerate being
// repeated.
class Registrations : public ::testing::Test {
protected:
    void SetUp() override { InitITorvexa1(); }
};

TEST_F(Registrations, SOAPActionsOfTheOperations)
{
    struct Case {
        const char* method;
        const char* action;
    };
    // A named method takes the place of %operationName% after the '#'. The empty name shows the
    // stored template, with the placeholder still in it.
    const Case cases[] = {
        {"ServiceTest", "urn:TorvexaIntf-ITorvexa#ServiceTest"},
        {"osImpExpInterface", "urn:TorvexaIntf-ITorvexa#osImpExpInterface"},
        {"", "urn:TorvexaIntf-ITorvexa#%operationName%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(soap::InvRegistry().GetActionURIOfInfo(ITorvexa::MetaData(), c.method), c.action);
    }
}

TEST_F(Registrations, InterfaceEntry)
{
    const soap::TInvokableClassRegistry& registry = soap::InvRegistry();
    // Compares addresses: the registry must hand back the one metadata object, not an equal copy.
    EXPECT_EQ(registry.GetInterface(IID), &ITorvexa::MetaData());
    EXPECT_EQ(registry.GetNamespaceByGUID(IID), "urn:TorvexaIntf-ITorvexa");
    // Equality on the whole flag set, so an additional invoke option fails here as much as a
    // missing one.
    EXPECT_EQ(registry.GetIntfInvokeOptions(IID), soap::ioHasNamespace | soap::ioHasDefaultSOAPAction);
    EXPECT_EQ(registry.GetMethExternalName(ITorvexa::MetaData(), "ServiceTest"), "ServiceTest");
    EXPECT_EQ(registry.GetMethExternalName(ITorvexa::MetaData(), "osImpExpInterface"), "osImpExpInterface");
    // the cast clears document style, literal parameters and SOAP 1.2
    const soap::TSOAPConvertOptions style = soap::soDocument | soap::soLiteralParams | soap::soSOAP12;
    // The three style flags are added to the defaults first; getting exactly the defaults back
    // shows that the invoke options remove them and leave no other change.
    EXPECT_EQ(soap::ApplyInvokeOptions(soap::DefaultConvertOptions | style, registry.GetIntfInvokeOptions(IID)),
              soap::DefaultConvertOptions);
}

TEST_F(Registrations, XMLTypeNamesOfTypes)
{
    struct Case {
        const soap::TTypeInfo* type;
        const char* ns;
        const char* name;
    };
    const Case cases[] = {
        {&soap::TXSDecimal::StaticType(), soap::XMLSchemaNamespace, "decimal"},
        {&soap::TXSDateTime::StaticType(), soap::XMLSchemaNamespace, "dateTime"},
        {&soap::StringType(), soap::XMLSchemaNamespace, "string"},
        {&soap::IntegerType(), soap::XMLSchemaNamespace, "int"},
        {&soap::BooleanType(), soap::XMLSchemaNamespace, "boolean"},
        {&partnerAddress2::StaticType(), TypesNamespace, "partnerAddress2"},
        {&ImpExpInterface::StaticType(), TypesNamespace, "ImpExpInterface"},
        {&Array_Of_partners2::StaticType(), TypesNamespace, "Array_Of_partners2"},
        {&Array_Of_errors::StaticType(), TypesNamespace, "Array_Of_errors"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        soap::TXMLTypeName uri;
        // ASSERT, because the lines below read uri. A failure ends the whole test, so later cases
        // are not tried.
        ASSERT_TRUE(soap::RemClassRegistry().TypeToURI(*c.type, uri));
        EXPECT_EQ(uri.Namespace, c.ns);
        EXPECT_EQ(uri.Name, c.name);
    }
}

TEST_F(Registrations, TypesFoundByXMLName)
{
    struct Case {
        const char* ns;
        const char* name;
        const soap::TTypeInfo* type;
    };
    // The lookup key is namespace plus name, and case counts: "errors" is found, "Errors" is not,
    // nor is "errors" under IntfNamespace. Several schema names may lead to one class:
    // positiveInteger and decimal both give TXSDecimal, while the opposite direction, TypeToURI,
    // gives only "decimal".
    const Case cases[] = {
        {TypesNamespace, "errors", &errors::StaticType()},
        {TypesNamespace, "Errors", nullptr},
        {TypesNamespace, "ImpExpInterface_Res", &ImpExpInterface_Res::StaticType()},
        {TypesNamespace, "Array_Of_invoiceLine", &Array_Of_invoiceLine::StaticType()},
        {IntfNamespace, "errors", nullptr},
        {soap::XMLSchemaNamespace, "positiveInteger", &soap::TXSDecimal::StaticType()},
        {soap::XMLSchemaNamespace, "timeInstant", &soap::TXSDateTime::StaticType()},
        {soap::XMLSchemaNamespace, "decimal", &soap::TXSDecimal::StaticType()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ns) + " " + c.name);
        EXPECT_EQ(soap::RemClassRegistry().URIToType(c.ns, c.name), c.type);
    }
}

TEST_F(Registrations, ElementNamesOfProperties)
{
    struct Case {
        const soap::TTypeInfo* type;
        const char* prop;
        const char* element;
    };
    // Properties with a trailing underscore need a registered external name, such as var_ for
    // "var". The others come back under their own name.
    const Case cases[] = {
        {&addCosts::StaticType(), "type_", "type"},
        {&addCosts::StaticType(), "amount", "amount"},
        {&additionalFields::StaticType(), "type_", "type"},
        {&additionalFields::StaticType(), "value", "value"},
        {&additionalFields2::StaticType(), "type_", "type"},
        {&additionalFields2::StaticType(), "value", "value"},
        {&bom::StaticType(), "no", "no"},
        {&bom::StaticType(), "var_", "var"},
        {&invoiceLine::StaticType(), "unit_", "unit"},
        {&invoiceLine::StaticType(), "lineNo", "lineNo"},
        {&partners2::StaticType(), "partnerAddress", "partnerAddress"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type->Name + "." + c.prop);
        EXPECT_EQ(soap::RemClassRegistry().GetElementName(*c.type, c.prop), c.element);
    }
    // This call returns the registered text as it was given; GetElementName yields just the quoted
    // part, here var.
    EXPECT_EQ(soap::RemClassRegistry().GetExternalPropName(bom::StaticType(), "var_"), R"([ExtName="var"])");
}

TEST_F(Registrations, RepeatingRegistrationsChangesNothing)
{
    // SetUp has already registered everything, so this is a repeat, and the four calls after it
    // offer different values for types and a property that are already known.
    InitITorvexa1();
    soap::InvRegistry().RegisterInterface(ITorvexa::MetaData(), "urn:other", "", "", "");
    soap::RemClassRegistry().RegisterXSClass(errors::StaticType(), "urn:other", "errors", "", true);
    soap::RemClassRegistry().RegisterXSInfo(Array_Of_errors::StaticType(), "urn:other", "Array_Of_errors", "");
    soap::RemClassRegistry().RegisterExternalPropName(bom::StaticType(), "var_", R"([ExtName="variant"])");

    EXPECT_EQ(soap::InvRegistry().GetNamespaceByGUID(IID), "urn:TorvexaIntf-ITorvexa");
    EXPECT_EQ(soap::InvRegistry().GetIntfInvokeOptions(IID), soap::ioHasNamespace | soap::ioHasDefaultSOAPAction);
    EXPECT_EQ(soap::InvRegistry().GetActionURIOfInfo(ITorvexa::MetaData(), "ServiceTest"),
              "urn:TorvexaIntf-ITorvexa#ServiceTest");
    soap::TXMLTypeName uri;
    ASSERT_TRUE(soap::RemClassRegistry().TypeToURI(errors::StaticType(), uri));
    EXPECT_EQ(uri.Namespace, TypesNamespace);
    // The repeated RegisterXSClass call passed true as its last argument; the class must still not
    // count as scalar.
    EXPECT_FALSE(soap::RemClassRegistry().IsScalar(errors::StaticType()));
    // Keeping the first name is not enough: the refused namespace must not become a second way to
    // find the type either.
    EXPECT_EQ(soap::RemClassRegistry().URIToType("urn:other", "errors"), nullptr);
    EXPECT_EQ(soap::RemClassRegistry().URIToType("urn:other", "Array_Of_errors"), nullptr);
    EXPECT_EQ(soap::RemClassRegistry().GetElementName(bom::StaticType(), "var_"), "var");
}

// Every class and array reachable from the two roots, in the order first met.
void Collect(const soap::TTypeInfo& type, std::vector<const soap::TTypeInfo*>& seen)
{
    // Types are told apart by address. Returning here keeps each one in the list once and ends the
    // recursion if a class leads back to itself.
    if (std::find(seen.begin(), seen.end(), &type) != seen.end())
        return;
    seen.push_back(&type);
    for (const soap::TFieldInfo& f : type.Fields) {
        if (f.Type->Kind == soap::TTypeKind::Class)
            Collect(*f.Type, seen);
        else if (f.Type->Kind == soap::TTypeKind::Array) {
            // Arrays are added here because the walk through Fields would not reach their element
            // type. The element follows its array, and if both were seen before, the nested call
            // returns at once.
            if (std::find(seen.begin(), seen.end(), f.Type) == seen.end())
                seen.push_back(f.Type);
            Collect(*f.Type->ElementType, seen);
        }
    }
}

TEST_F(Registrations, EveryMessageTypeIsRegisteredUnderItsOwnName)
{
    std::vector<const soap::TTypeInfo*> types;
    // Both walks fill the same vector, so a type used by request and response is counted once.
    Collect(ImpExpInterface::StaticType(), types);
    Collect(ImpExpInterface_Res::StaticType(), types);
    int classes = 0, arrays = 0;
    for (const soap::TTypeInfo* t : types) {
        SCOPED_TRACE(t->Name);
        (t->Kind == soap::TTypeKind::Array ? arrays : classes)++;
        soap::TXMLTypeName uri;
        ASSERT_TRUE(soap::RemClassRegistry().TypeToURI(*t, uri));
        EXPECT_EQ(uri.Namespace, TypesNamespace);
        EXPECT_EQ(uri.Name, t->Name);
        // Checks the way back as well: the name must lead to this very type object.
        EXPECT_EQ(soap::RemClassRegistry().URIToType(TypesNamespace, t->Name), t);
        EXPECT_FALSE(soap::RemClassRegistry().IsScalar(*t));
    }
    // The 27 classes include the two roots, since Collect starts by adding the type it is given. A
    // class or array added to the message tree changes these counts.
    EXPECT_EQ(classes, 27);
    EXPECT_EQ(arrays, 13);
}

} // namespace
} // namespace ITorvexa1
