/*
 * Checks soap::TRemotableClassRegistry, which maps types to XML names, XML names back to types,
 * and properties to element names. Several names may lead to one type, but a type is written under
 * the first name it got. Property names are taken only for a type that is already registered.
 * Apart from the last test, each builds its own registry, which starts with the built-in schema
 * types, so registrations do not leak between tests.
 */
#include "soap/remotable/RemClassRegistry.h"

#include "soap/remotable/Property.h"
#include "soap/remotable/XSDateTime.h"
#include "soap/remotable/XSDecimal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using soap::XMLSchemaNamespace;

// `type_` differs from the element name wanted for it and so needs an external name; the field
// order is also the order of the element name list.
class sample : public soap::TRemotable {
#define sample_FIELDS(P) P(std::string, type_) P(std::string, plain)
    SOAP_REMOTABLE(sample, sample_FIELDS)
};

class other : public soap::TRemotable {
#define other_FIELDS(P) P(std::string, text)
    SOAP_REMOTABLE(other, other_FIELDS)
};

TEST(RemClassRegistry, BuiltInTypesAreKnownByTheirFirstNames)
{
    soap::TRemotableClassRegistry registry;
    struct Case {
        const soap::TTypeInfo* type;
        const char* name;
        bool scalar;
    };
    // Only the two types held as objects count as scalar here; string, int and boolean are known
    // by name but not flagged.
    const Case cases[] = {
        {&soap::StringType(), "string", false},
        {&soap::IntegerType(), "int", false},
        {&soap::BooleanType(), "boolean", false},
        {&soap::TXSDecimal::StaticType(), "decimal", true},
        {&soap::TXSDateTime::StaticType(), "dateTime", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        soap::TXMLTypeName uri;
        ASSERT_TRUE(registry.TypeToURI(*c.type, uri));
        EXPECT_EQ(uri.Namespace, XMLSchemaNamespace);
        EXPECT_EQ(uri.Name, c.name);
        // Checks the way back as well, so name and type have to agree in both directions.
        EXPECT_EQ(registry.URIToType(XMLSchemaNamespace, c.name), c.type);
        EXPECT_EQ(registry.IsScalar(*c.type), c.scalar);
    }
}

TEST(RemClassRegistry, LaterSchemaNamesLeadToTheScalarTypes)
{
    soap::TRemotableClassRegistry registry;
    struct Case {
        const char* ns;
        const char* name;
        const soap::TTypeInfo* type;
    };
    // Four integer names share the decimal type and timeInstant shares the date type. Lookups are
    // exact: "Decimal" differs in case, "integer" is not registered, and the 1999 namespace is not
    // treated as equal to the current one.
    const Case cases[] = {
        {XMLSchemaNamespace, "negativeInteger", &soap::TXSDecimal::StaticType()},
        {XMLSchemaNamespace, "nonNegativeInteger", &soap::TXSDecimal::StaticType()},
        {XMLSchemaNamespace, "nonPositiveInteger", &soap::TXSDecimal::StaticType()},
        {XMLSchemaNamespace, "positiveInteger", &soap::TXSDecimal::StaticType()},
        {XMLSchemaNamespace, "timeInstant", &soap::TXSDateTime::StaticType()},
        {XMLSchemaNamespace, "Decimal", nullptr},
        {XMLSchemaNamespace, "integer", nullptr},
        {"http://www.w3.org/1999/XMLSchema", "string", nullptr},
        {"", "string", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ns) + " " + c.name);
        EXPECT_EQ(registry.URIToType(c.ns, c.name), c.type);
    }
}

TEST(RemClassRegistry, FirstRegistrationWinsAndRepeatsChangeNothing)
{
    soap::TRemotableClassRegistry registry;
    // The calls below try to change this entry in turn. The two that pass true as the last
    // argument must not make the type scalar.
    registry.RegisterXSClass(sample::StaticType(), "urn:a", "sample", "");
    registry.RegisterXSClass(sample::StaticType(), "urn:b", "sample", "", true); // same type and name: ignored
    registry.RegisterXSClass(sample::StaticType(), "urn:a", "alias", "", true);   // a later name
    registry.RegisterXSClass(other::StaticType(), "urn:a", "sample", "");         // name already taken

    soap::TXMLTypeName uri;
    // Writing still uses the first name, while "alias" is found only when going from name to type.
    ASSERT_TRUE(registry.TypeToURI(sample::StaticType(), uri));
    EXPECT_EQ(uri.Namespace, "urn:a");
    EXPECT_EQ(uri.Name, "sample");
    EXPECT_FALSE(registry.IsScalar(sample::StaticType()));
    EXPECT_EQ(registry.URIToType("urn:b", "sample"), nullptr);
    EXPECT_EQ(registry.URIToType("urn:a", "sample"), &sample::StaticType());
    EXPECT_EQ(registry.URIToType("urn:a", "alias"), &sample::StaticType());
    EXPECT_EQ(registry.URIToType("urn:a", "Sample"), nullptr);
    // `other` lost the name lookup to `sample` but is still registered: it is written under the
    // shared name, while reading that name leads to `sample`.
    ASSERT_TRUE(registry.TypeToURI(other::StaticType(), uri));
    EXPECT_EQ(uri.Name, "sample");
}

TEST(RemClassRegistry, ExternalTypeNameReplacesTheName)
{
    soap::TRemotableClassRegistry registry;
    registry.RegisterXSClass(sample::StaticType(), "urn:a", "sample", "wireSample");
    soap::TXMLTypeName uri;
    ASSERT_TRUE(registry.TypeToURI(sample::StaticType(), uri));
    EXPECT_EQ(uri.Name, "wireSample");
    EXPECT_EQ(registry.URIToType("urn:a", "wireSample"), &sample::StaticType());
    // The external name takes the place of the class name and is not an addition to it, so the
    // original name is unknown.
    EXPECT_EQ(registry.URIToType("urn:a", "sample"), nullptr);
}

TEST(RemClassRegistry, UnregisteredTypeHasNoNameAndTakesNoPropertyNames)
{
    soap::TRemotableClassRegistry registry;
    soap::TXMLTypeName uri;
    EXPECT_FALSE(registry.TypeToURI(sample::StaticType(), uri));
    EXPECT_FALSE(registry.IsScalar(sample::StaticType()));
    // Has no effect, because the type has no entry yet. Registering the class on the next line
    // does not bring the name back.
    registry.RegisterExternalPropName(sample::StaticType(), "type_", R"([ExtName="type"])");
    registry.RegisterXSClass(sample::StaticType(), "urn:a", "sample", "");
    EXPECT_EQ(registry.GetExternalPropName(sample::StaticType(), "type_"), "type_");
    EXPECT_EQ(registry.GetElementName(sample::StaticType(), "type_"), "type_");
}

TEST(RemClassRegistry, ExternalPropertyNameGivesTheElementName)
{
    soap::TRemotableClassRegistry registry;
    registry.RegisterXSClass(sample::StaticType(), "urn:a", "sample", "");
    registry.RegisterExternalPropName(sample::StaticType(), "type_", R"([ExtName="type"])");
    registry.RegisterExternalPropName(sample::StaticType(), "type_", R"([ExtName="kind"])"); // repeat: ignored
    registry.RegisterExternalPropName(sample::StaticType(), "plain", "wirePlain");
    struct Case {
        const char* prop;
        const char* external;
        const char* element;
    };
    // The external name is returned as registered, brackets included, while the element name is
    // the value read out of it. Property names are matched with exact case, so "Type_" finds
    // nothing and comes back unchanged.
    const Case cases[] = {
        {"type_", R"([ExtName="type"])", "type"},
        {"plain", "wirePlain", "wirePlain"},
        {"Type_", "Type_", "Type_"},
        {"missing", "missing", "missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prop);
        EXPECT_EQ(registry.GetExternalPropName(sample::StaticType(), c.prop), c.external);
        EXPECT_EQ(registry.GetElementName(sample::StaticType(), c.prop), c.element);
    }
    // This type is not registered here, so the property keeps its own name.
    EXPECT_EQ(registry.GetElementName(other::StaticType(), "type_"), "type_");
}

TEST(RemClassRegistry, FieldElementNamesFollowPropertyNamesRegisteredLater)
{
    soap::TRemotableClassRegistry registry;
    registry.RegisterXSClass(sample::StaticType(), "urn:a", "sample", "");
    // Holds on to the list from before the rename, so that it can be compared with the later one.
    const auto before = registry.FieldElementNames(sample::StaticType());
    EXPECT_EQ(*before, (std::vector<std::string>{"type_", "plain"}));
    // Compares the pointers, not the texts: without a new registration the same list is handed out
    // again.
    EXPECT_EQ(registry.FieldElementNames(sample::StaticType()), before); // kept
    registry.RegisterExternalPropName(sample::StaticType(), "type_", R"([ExtName="type"])");
    // The rename leads to a new list in the same field order; changing the old one in place would
    // break the check that follows.
    EXPECT_EQ(*registry.FieldElementNames(sample::StaticType()), (std::vector<std::string>{"type", "plain"}));
    EXPECT_EQ(*before, (std::vector<std::string>{"type_", "plain"})); // a list handed out stays
}

TEST(RemClassRegistry, ProcessWideRegistryIsOneObjectWithTheBuiltIns)
{
    EXPECT_EQ(&soap::RemClassRegistry(), &soap::RemClassRegistry());
    EXPECT_EQ(soap::RemClassRegistry().URIToType(XMLSchemaNamespace, "timeInstant"),
              &soap::TXSDateTime::StaticType());
}

} // namespace
