/*
 * Checks the message classes through their registered type descriptions and their accessors: field
 * names and order, empty starting values, ownership and the order of destruction. The type-driven
 * tests look a class up by name, create objects from its description and reach the fields through
 * it. The destruction tests share the list of destroyed addresses, which the destroy hook fills
 * while a DestroyHookScope is alive. They therefore build their objects first, note the addresses,
 * open the scope and only then release the tree.
 */
#include "tests/support/FullJob.h"

#include "binding/ImpExpInterface.h"
#include "binding/ImpExpInterface_Res.h"
#include "binding/Namespaces.h"
#include "binding/Registrations.h"
#include "soap/remotable/RemClassRegistry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ITorvexa1 {
namespace {

// Addresses only: the objects are gone when they are compared.
std::vector<std::uintptr_t> destroyed;
// Takes the address and nothing else, because the pointer is not to be followed once the object is
// gone.
void Record(const soap::TRemotable* o) { destroyed.push_back(reinterpret_cast<std::uintptr_t>(o)); }
std::uintptr_t Addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Records destructions from its construction to the end of its block. Being declared last in a
// test, it is also the first local to go, so objects freed after it at the end of the test are not
// recorded. Scopes cannot be nested: an inner one would clear the list and remove the hook the
// outer one still needs.
struct DestroyHookScope {
    DestroyHookScope()
    {
        // The list outlives the scope so that it can still be read afterwards; a new scope has to
        // drop what the previous one left.
        destroyed.clear();
        soap::SetDestroyHook(&Record);
    }
    ~DestroyHookScope() { soap::SetDestroyHook(nullptr); }
};

// Registers the types before looking the name up in TypesNamespace. An unknown name, or one that
// belongs to an array or a scalar, throws, so callers can use the fields and Create() without
// checking.
const soap::TTypeInfo& ClassNamed(const std::string& name)
{
    InitITorvexa1();
    const soap::TTypeInfo* type = soap::RemClassRegistry().URIToType(TypesNamespace, name);
    if (!type || type->Kind != soap::TTypeKind::Class)
        throw std::runtime_error("no class " + name);
    return *type;
}

// Returns a pointer into type.Fields, or null when no field has exactly this name. Because it
// points into the table, subtracting Fields.data() from it gives the field's position.
const soap::TFieldInfo* FieldNamed(const soap::TTypeInfo& type, const std::string& name)
{
    for (const soap::TFieldInfo& f : type.Fields)
        if (f.Name == name)
            return &f;
    return nullptr;
}

TEST(MessageTypes, FieldTablesHaveTheirFieldCountsAndExactNames)
{
    // The count covers the whole table while the names are a selection. For jobOrder the count is
    // 6 but four names are listed; they must appear in this order, with gaps allowed between them.
    struct Case {
        const char* cls;
        std::size_t fields;
        const char* someNames; // blank-separated, in field order
    };
    const Case cases[] = {
        {"ImpExpInterface", 6, "actionCode webServiceReqId processType cb jobOrder invoice"},
        {"jobOrder", 6, "jobOrderId jobOrderDate partners processBasedFields"},
        {"partners", 2, "partnerType partnerAddress"},
        {"partnerAddress", 8, "addrNo addrName addrStreet addrCity addrCtry addrState addrZip addrRelation"},
        {"processBasedFields", 1, "officeExport"},
        {"invoice", 27, "invoiceNo invGUID gWeight nWeight focFlag billOfLading houseBillofLading invoiceLine"},
        {"partners2", 2, "partnerType partnerAddress"},
        {"partnerAddress2", 8, "addrNo addrName addrStreet addrCity addrCtry addrState addrZip addrRelation"},
        {"incoterm", 2, "code desc"},
        {"addCosts", 2, "type_ amount"},
        {"paymentInformation", 6, "paymentType paymentDate paymentGroupAmount"},
        {"documents", 3, "docNo docDate docType"},
        {"processBasedFields3", 12, "paymentTypeERP contanierNo tpsApprovalDate"},
        {"additionalFields2", 2, "type_ value"},
        {"invoiceLine", 21, "lineNo jobOrderLine unit_ item bom processBasedFields additionalFields"},
        {"item", 7, "itemNo unitPrice statisticalUoM coo"},
        {"deliveryNote", 3, "delNoteNo delNoteLineNo delNoteDate"},
        {"order", 3, "orderNo orderLineNo orderDate"},
        {"bom", 2, "no var_"},
        {"permissionInformation", 9, "applicationStatus permissionValidTo"},
        {"regimeSpecific", 9, "registrationType quantity quantityUoM addInfo"},
        {"oneToOneStock", 1, "stockKey"},
        {"registrationInfo", 7, "registrationType closureDate"},
        {"processBasedFields2", 21, "proofOfExitDate SAPSDDocument SAPBusProducer surveillanceCertDate"},
        {"additionalFields", 2, "type_ value"},
        {"ImpExpInterface_Res", 3, "webServiceReqId result errors"},
        {"errors", 2, "errorCode errorDescription"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        const soap::TTypeInfo& type = ClassNamed(c.cls);
        EXPECT_EQ(type.Fields.size(), c.fields);
        std::istringstream names(c.someNames);
        // Starts below the first index so that a name at position 0 passes the comparison. After
        // that each position must be greater than the last, which also refuses a name listed
        // twice.
        std::ptrdiff_t previous = -1;
        for (std::string name; names >> name;) {
            const soap::TFieldInfo* f = FieldNamed(type, name);
            // Stops the test here, since the position cannot be computed from a null pointer.
            ASSERT_NE(f, nullptr) << name;
            EXPECT_GT(f - type.Fields.data(), previous) << name;
            previous = f - type.Fields.data();
        }
    }
}

TEST(MessageTypes, TwinsHaveTheSameFieldsUnderOtherNames)
{
    const char* const twins[][2] = {
        {"partnerAddress", "partnerAddress2"}, {"partners", "partners2"}, {"additionalFields", "additionalFields2"}};
    for (const auto& twin : twins) {
        SCOPED_TRACE(twin[1]);
        const soap::TTypeInfo& a = ClassNamed(twin[0]);
        const soap::TTypeInfo& b = ClassNamed(twin[1]);
        // The loop below indexes both tables with the first one's size, so unequal sizes must end
        // the test.
        ASSERT_EQ(a.Fields.size(), b.Fields.size());
        for (std::size_t i = 0; i < a.Fields.size(); ++i) {
            EXPECT_STREQ(a.Fields[i].Name, b.Fields[i].Name);
            // Only the kinds can agree. The twins may refer to different classes, as partners2
            // does by using partnerAddress2, so comparing the type addresses would fail.
            EXPECT_EQ(a.Fields[i].Type->Kind, b.Fields[i].Type->Kind);
        }
    }
    // These checks tell the twins apart: the invoice side must lead to the classes ending in 2,
    // although the field names are the same as on the other side.
    EXPECT_EQ(FieldNamed(partners2::StaticType(), "partnerAddress")->Type, &partnerAddress2::StaticType());
    EXPECT_EQ(FieldNamed(invoice::StaticType(), "partners")->Type, &Array_Of_partners2::StaticType());
    EXPECT_EQ(FieldNamed(invoice::StaticType(), "additionalFields")->Type, &Array_Of_additionalFields2::StaticType());
}

TEST(MessageTypes, NewObjectsHoldEmptyValuesInEveryField)
{
    std::vector<const soap::TTypeInfo*> classes;
    for (const char* name : {"ImpExpInterface", "jobOrder", "invoice", "invoiceLine", "processBasedFields2",
                             "processBasedFields3", "paymentInformation", "regimeSpecific", "ImpExpInterface_Res"})
        classes.push_back(&ClassNamed(name));
    for (const soap::TTypeInfo* type : classes) {
        SCOPED_TRACE(type->Name);
        auto object = type->Create();
        for (const soap::TFieldInfo& f : type->Fields) {
            SCOPED_TRACE(f.Name);
            // Numbers and flags have no unset state and start at 0 and false. A scalar field holds
            // a separate object just as a class field does, so for both a new owner has a null
            // pointer.
            switch (f.Type->Kind) {
            case soap::TTypeKind::String: EXPECT_EQ(soap::TextField(f, *object), ""); break;
            case soap::TTypeKind::Integer: EXPECT_EQ(soap::IntegerField(f, *object), 0); break;
            case soap::TTypeKind::Boolean: EXPECT_FALSE(soap::BooleanField(f, *object)); break;
            case soap::TTypeKind::Scalar:
            case soap::TTypeKind::Class: EXPECT_EQ(soap::ObjectField(f, *object).Get(), nullptr); break;
            case soap::TTypeKind::Array: EXPECT_TRUE(soap::ArrayField(f, *object).Empty()); break;
            }
        }
    }
}

// Looks at the same starting values through the typed getters instead of the field tables. A field
// such as amount is an object and gives null, while lineNo is a plain number and gives 0.
TEST(MessageTypes, NewInvoiceLineAndProcessFieldsThroughTheirAccessors)
{
    invoiceLine line;
    EXPECT_EQ(line.get_lineNo(), 0);
    EXPECT_EQ(line.get_jobOrderLine(), 0);
    EXPECT_EQ(line.get_unit_(), "");
    EXPECT_EQ(line.get_cpcCode(), "");
    EXPECT_EQ(line.get_businessUnitCodeSent(), "");
    EXPECT_EQ(line.get_businessUnitCodeReceived(), "");
    EXPECT_EQ(line.get_amount(), nullptr);
    EXPECT_EQ(line.get_item(), nullptr);
    EXPECT_EQ(line.get_deliveryNote(), nullptr);
    EXPECT_EQ(line.get_order(), nullptr);
    EXPECT_EQ(line.get_bom(), nullptr);
    EXPECT_EQ(line.get_processBasedFields(), nullptr);
    EXPECT_TRUE(line.get_permissionInformation().Empty());
    EXPECT_TRUE(line.get_regimeSpecific().Empty());
    EXPECT_TRUE(line.get_oneToOneStock().Empty());
    EXPECT_TRUE(line.get_registrationInfo().Empty());
    EXPECT_TRUE(line.get_additionalFields().Empty());

    processBasedFields2 fields;
    EXPECT_FALSE(fields.get_generalBWH());
    EXPECT_FALSE(fields.get_damagedMaterial());
    EXPECT_FALSE(fields.get_lineFOCFlag());
    EXPECT_FALSE(fields.get_urgentFlag());
    EXPECT_FALSE(fields.get_removedLine());
    EXPECT_FALSE(fields.get_countDiffJobOrder());
}

// Fills every object field and gives every array one element, then lists
// the field names in the order their objects are destroyed.
std::vector<std::string> DestructionOrder(const soap::TTypeInfo& type)
{
    // Maps a child's address to the name of the field holding it, since a destroyed object can no
    // longer be asked what it was.
    std::map<std::uintptr_t, std::string> names;
    auto object = type.Create();
    for (const soap::TFieldInfo& f : type.Fields) {
        if (f.Type->Kind == soap::TTypeKind::Class || f.Type->Kind == soap::TTypeKind::Scalar) {
            auto child = f.Type->Create();
            // The address has to be noted before the next statement gives the child away. One
            // child per field means that a field's name is expected once in the result.
            names[Addr(child.get())] = f.Name;
            (void)soap::ObjectField(f, *object).Replace(std::move(child));
        } else if (f.Type->Kind == soap::TTypeKind::Array) {
            auto child = f.Type->ElementType->Create();
            names[Addr(child.get())] = f.Name;
            soap::ArrayField(f, *object).AppendSlot(std::move(child));
        }
    }
    // Read before the reset, because the owner holds null afterwards.
    const std::uintptr_t root = Addr(object.get());
    // Opened only when the tree is complete, so nothing from building it enters the list.
    DestroyHookScope scope;
    object.reset();
    std::vector<std::string> order;
    // The root becomes "(self)". An address that belongs to neither the root nor a noted child
    // makes at() throw, so an unexpected destruction cannot pass silently.
    for (std::uintptr_t a : destroyed)
        order.push_back(a == root ? "(self)" : names.at(a));
    return order;
}

TEST(MessageTypes, DestroyArraysThenObjectsInFieldOrderThenThemselves)
{
    struct Case {
        const char* cls;
        const char* order;
    };
    // Arrays come first, then single objects, both in field order. ImpExpInterface has jobOrder
    // before invoice in its table, but invoice is an array, so the expected order is "invoice
    // jobOrder". Text, number and flag fields do not appear, which leaves the list empty for
    // classes such as bom. A new array or object field must be added here at its place in this
    // order.
    const Case cases[] = {
        {"ImpExpInterface", "invoice jobOrder"},
        {"jobOrder", "partners jobOrderDate processBasedFields"},
        {"partners", "partnerAddress"},
        {"invoice", "partners addCosts documents additionalFields invoiceLine invoiceDate customsDate totAmount "
                    "grossAmount discount gWeight nWeight incoterm paymentInformation processBasedFields"},
        {"partners2", "partnerAddress"},
        {"addCosts", "amount"},
        {"paymentInformation", "paymentDate paymentGroupAmount"},
        {"documents", "docDate"},
        {"processBasedFields3", "additionalCosts additionalCostsFOC tpsApprovalDate"},
        {"invoiceLine", "permissionInformation regimeSpecific oneToOneStock registrationInfo additionalFields amount "
                        "amountCIF nWeight gWeight quantity item deliveryNote order bom processBasedFields"},
        {"item", "unitPrice statisticalQuantity"},
        {"deliveryNote", "delNoteDate"},
        {"order", "orderDate"},
        {"permissionInformation", "applicationDate applicationResultDate permissionValidFrom permissionValidTo"},
        {"regimeSpecific", "quantity"},
        {"registrationInfo", "registrationDate closureDate"},
        {"processBasedFields2", "proofOfExitDate bwhUnloadingDate bwhUnloadingQty taxReceiptDate truckArrivalDate "
                                "surveillanceCertDate"},
        {"ImpExpInterface_Res", "errors"},
        {"partnerAddress", ""},
        {"partnerAddress2", ""},
        {"processBasedFields", ""},
        {"incoterm", ""},
        {"additionalFields", ""},
        {"additionalFields2", ""},
        {"bom", ""},
        {"oneToOneStock", ""},
        {"errors", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        std::vector<std::string> expected;
        std::istringstream names(c.order);
        for (std::string name; names >> name;)
            expected.push_back(name);
        // The owner reports itself after its children. With an empty list this is the sole entry.
        expected.push_back("(self)");
        EXPECT_EQ(DestructionOrder(ClassNamed(c.cls)), expected);
    }
}

TEST(MessageTypes, DestroyingARequestTreeGoesBottomUp)
{
    auto root = std::make_unique<ImpExpInterface>();
    // The setters return the object they replaced, so null confirms that the field was empty
    // before.
    EXPECT_EQ(root->set_jobOrder(std::make_unique<jobOrder>()), nullptr);
    invoice* inv = root->get_invoice().Add();
    invoiceLine* line = inv->get_invoiceLine().Add();
    auto it = std::make_unique<item>();
    EXPECT_EQ(it->set_unitPrice(std::make_unique<soap::TXSDecimal>(12.5)), nullptr);
    EXPECT_EQ(it->set_statisticalQuantity(std::make_unique<soap::TXSDecimal>(3.0)), nullptr);
    // Collected while the item is still held by its own pointer; after the move below, it.get()
    // would be null. The order runs from the two prices through the item, its line and the
    // invoice, then to jobOrder, which follows the invoice array, and ends at the root.
    const std::vector<std::uintptr_t> expected{Addr(it->get_unitPrice()),
                                               Addr(it->get_statisticalQuantity()),
                                               Addr(it.get()),
                                               Addr(line),
                                               Addr(inv),
                                               Addr(root->get_jobOrder()),
                                               Addr(root.get())};
    EXPECT_EQ(line->set_item(std::move(it)), nullptr);
    DestroyHookScope scope;
    root.reset();
    EXPECT_EQ(destroyed, expected);
}

TEST(MessageTypes, DestroyingAResponseDestroysItsErrorsFirstToLast)
{
    auto response = std::make_unique<ImpExpInterface_Res>();
    std::vector<std::uintptr_t> expected;
    // Add() returns a pointer to the new element, which stays owned by the array. The addresses
    // are thus noted from first to last, and the response itself is expected after its three
    // errors.
    for (int i = 0; i < 3; ++i)
        expected.push_back(Addr(response->get_errors().Add()));
    expected.push_back(Addr(response.get()));
    DestroyHookScope scope;
    response.reset();
    EXPECT_EQ(destroyed, expected);
}

TEST(MessageTypes, ReplacedObjectIsHandedBackNotDestroyed)
{
    auto line = std::make_unique<invoiceLine>();
    auto first = std::make_unique<item>();
    first->set_itemNo("first");
    const item* firstAddress = first.get();
    EXPECT_EQ(line->set_item(std::move(first)), nullptr);
    // The setter gives the previous item back to the caller as its owner. The address check proves
    // that it is the same object and not a copy.
    std::unique_ptr<item> handedBack = line->set_item(std::make_unique<item>());
    ASSERT_EQ(handedBack.get(), firstAddress);

    DestroyHookScope scope;
    // Destroys the line and its second item. The first item no longer belongs to the line and must
    // not be in the list.
    line.reset();
    EXPECT_EQ(std::count(destroyed.begin(), destroyed.end(), Addr(firstAddress)), 0);
    EXPECT_EQ(handedBack->get_itemNo(), "first");
    // The scope is still open, so the release by the new owner is recorded as the last entry.
    handedBack.reset();
    EXPECT_EQ(destroyed.back(), Addr(firstAddress));
}

TEST(MessageTypes, ReplacedArrayIsHandedBackWithItsObjects)
{
    invoiceLine line;
    line.get_regimeSpecific().Add()->set_addInfo("old");
    Array_Of_regimeSpecific replacement;
    replacement.Add()->set_addInfo("new");
    // The array comes back by value together with its elements, so "old" stays readable after the
    // line has taken over the replacement.
    Array_Of_regimeSpecific old = line.set_regimeSpecific(std::move(replacement));
    ASSERT_EQ(old.Length(), 1u);
    EXPECT_EQ(old[0]->get_addInfo(), "old");
    ASSERT_EQ(line.get_regimeSpecific().Length(), 1u);
    EXPECT_EQ(line.get_regimeSpecific()[0]->get_addInfo(), "new");
}

TEST(MessageTypes, ArrayWithEmptySlotsIsDestroyedWithoutError)
{
    auto in = std::make_unique<invoice>();
    // Growing an array makes slots without objects. Only slot 1 is filled below, so slots 0 and 2
    // and both documents stay null.
    in->get_invoiceLine().SetLength(3);
    in->get_documents().SetLength(2);
    auto line = std::make_unique<invoiceLine>();
    const std::uintptr_t lineAddress = Addr(line.get());
    EXPECT_EQ(in->get_invoiceLine().Replace(1, std::move(line)), nullptr);
    EXPECT_EQ(in->get_invoiceLine()[0], nullptr);
    const std::uintptr_t invoiceAddress = Addr(in.get());
    DestroyHookScope scope;
    in.reset();
    // Exactly two entries: the one line and the invoice. Null slots must be passed over without
    // calling the hook.
    EXPECT_EQ(destroyed, (std::vector<std::uintptr_t>{lineAddress, invoiceAddress}));
}

// Counts the objects of a tree and notes every field left without a value.
void Walk(const soap::TRemotable& object, std::size_t& objects, std::vector<std::string>& unset)
{
    // Counts the object itself before its children, so the total includes the root and can be
    // compared directly with the number of destructions.
    ++objects;
    const soap::TTypeInfo& type = object.Type();
    for (const soap::TFieldInfo& f : type.Fields) {
        const std::string where = type.Name + "." + f.Name;
        switch (f.Type->Kind) {
        case soap::TTypeKind::String:
            if (soap::TextField(f, object).empty())
                unset.push_back(where);
            break;
        // Zero and false are valid values, so a missing number or flag cannot be told from a
        // filled one and is not reported.
        case soap::TTypeKind::Integer:
        case soap::TTypeKind::Boolean:
            break;
        case soap::TTypeKind::Scalar:
        case soap::TTypeKind::Class:
            if (const soap::TRemotable* child = soap::ObjectField(f, object).Get())
                Walk(*child, objects, unset);
            else
                unset.push_back(where);
            break;
        case soap::TTypeKind::Array: {
            // An empty array is reported under the field's name, for example "invoice.documents";
            // a null slot in a filled array adds "[]" to it.
            const soap::TRemotableArray& array = soap::ArrayField(f, object);
            if (array.Empty())
                unset.push_back(where);
            for (std::size_t i = 0; i < array.Length(); ++i)
                if (const soap::TRemotable* child = array.Slot(i))
                    Walk(*child, objects, unset);
                else
                    unset.push_back(where + "[]");
            break;
        }
        }
    }
}

TEST(MessageTypes, FullRequestTreeIsFilledAndDestroyedCompletely)
{
    // The request has three invoices, and the third is checked for four lines. The walk must come
    // before the release, as it reads the living tree.
    auto job = test::MakeFullJob(3, 4);
    std::size_t objects = 0;
    std::vector<std::string> unset;
    Walk(*job, objects, unset);
    EXPECT_EQ(unset, std::vector<std::string>{});
    ASSERT_EQ(job->get_invoice().Length(), 3u);
    EXPECT_EQ(job->get_invoice()[2]->get_invoiceLine().Length(), 4u);
    EXPECT_EQ(job->get_invoice()[0]->get_totAmount()->NativeToXS(), "1234567.5");
    EXPECT_EQ(job->get_invoice()[0]->get_invoiceDate()->NativeToXS(), "2024-03-01T10:00:00.000Z");

    DestroyHookScope scope;
    job.reset();
    // Equal numbers mean that the whole tree was released with its root. Scalars count here too,
    // since Walk() visits them as objects.
    EXPECT_EQ(destroyed.size(), objects);
}

} // namespace
} // namespace ITorvexa1
