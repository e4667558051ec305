/*
 * Exercises the classes that SOAP_REMOTABLE generates: their field tables, who owns the objects
 * they hold, the order of destruction, and access to a field through its table entry. Destruction
 * is observed through a hook that appends each object's address to the shared vector `destroyed`.
 * DestroyHookScope empties that vector and installs the hook for the length of a test.
 */
#include "soap/remotable/Property.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Addresses only: the objects are gone when they are compared.
std::vector<std::uintptr_t> destroyed;
void Record(const soap::TRemotable* o) { destroyed.push_back(reinterpret_cast<std::uintptr_t>(o)); }
std::uintptr_t Addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Another test file has a class `leaf` too, with `text` at another offset:
// each must reach its own storage.
class leaf : public soap::TRemotable {
#define leaf_FIELDS(P) P(soap::Integer, count) P(std::string, text)
    SOAP_REMOTABLE(leaf, leaf_FIELDS)
};

// The array lies between two object fields, so the destruction order can be told apart from the
// declaration order.
class holder : public soap::TRemotable {
#define holder_FIELDS(P) P(leaf, first) P(soap::TArrayOf<leaf>, many) P(soap::Boolean, flag) P(leaf, second)
    SOAP_REMOTABLE(holder, holder_FIELDS)
};

// Leaving the scope removes the hook even if an assertion ends the test early. It sets the hook to
// null instead of restoring an earlier one, so scopes must not be nested.
struct DestroyHookScope {
    DestroyHookScope() { destroyed.clear(); soap::SetDestroyHook(&Record); }
    ~DestroyHookScope() { soap::SetDestroyHook(nullptr); }
};

TEST(Property, FieldTableListsPropertiesInOrderWithTheirTypes)
{
    const auto& t = holder::StaticType();
    ASSERT_EQ(t.Fields.size(), 4u);
    EXPECT_EQ(t.Name, "holder");
    EXPECT_STREQ(t.Fields[0].Name, "first");
    EXPECT_EQ(t.Fields[0].Type, &leaf::StaticType());
    EXPECT_EQ(t.Fields[1].Type->Name, "Array_Of_leaf");
    EXPECT_EQ(t.Fields[1].Type->ElementType, &leaf::StaticType());
    EXPECT_EQ(t.Fields[2].Type, &soap::BooleanType());
}

TEST(Property, DestroysArraysThenObjectsAndHandsBackReplacedObjects)
{
    // Declared first and so destroyed last: the hook is still in place when the objects below are
    // deleted.
    DestroyHookScope scope;
    auto h = std::make_unique<holder>();
    auto a = std::make_unique<leaf>();
    const leaf* first = a.get();
    EXPECT_EQ(h->set_first(std::move(a)), nullptr);
    leaf* m0 = h->get_many().Add();
    h->get_many().Append(nullptr);
    leaf* m2 = h->get_many().Add();
    auto b = std::make_unique<leaf>();
    const leaf* second = b.get();
    EXPECT_EQ(h->set_second(std::move(b)), nullptr);
    // The replaced object now belongs to the caller. It is missing from the expected list and is
    // recorded only when `replaced` is reset.
    auto replaced = h->set_second(std::make_unique<leaf>());
    EXPECT_EQ(replaced.get(), second);
    const leaf* second2 = h->get_second();
    const holder* root = h.get();
    // Array elements go first, although `many` is declared after `first`; then the object fields
    // in table order, then the holder itself. The null slot records nothing. Addresses are turned
    // into numbers here, while the objects still exist.
    const std::vector<std::uintptr_t> expected{Addr(m0), Addr(m2), Addr(first), Addr(second2), Addr(root)};
    h.reset();
    EXPECT_EQ(destroyed, expected);
    const std::uintptr_t replacedObject = Addr(replaced.get());
    replaced.reset();
    EXPECT_EQ(destroyed.back(), replacedObject);
}

TEST(Property, GenericAccessThroughTheFieldTable)
{
    holder h;
    const auto& fields = holder::StaticType().Fields;
    // Creates the object from its type description and hands it to the field, so the next line can
    // reach into it through get_first().
    soap::ObjectField(fields[0], h).Replace(leaf::StaticType().Create());
    // Index 1 is `text`, because this file's leaf declares `count` first.
    soap::TextField(leaf::StaticType().Fields[1], *h.get_first()) = "x";
    soap::BooleanField(fields[2], h) = true;
    EXPECT_EQ(h.get_first()->get_text(), "x");
    EXPECT_TRUE(h.get_flag());
}

} // namespace
