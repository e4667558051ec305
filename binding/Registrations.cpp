/*
 * Fills the process-wide interface and class registries with what the binding needs to map C++
 * types and properties to XML names and back. InitITorvexa1 is the entry point and runs Register
 * through a once flag, however many callers arrive. Register enters the interface with its SOAP
 * action first, then the array types, classes and external property names, using three small
 * templates that take the descriptor from the type argument.
 */
#include "binding/Registrations.h"

#include "binding/ITorvexa.h"
#include "binding/Namespaces.h"
#include "binding/addCosts.h"
#include "binding/additionalFields.h"
#include "binding/additionalFields2.h"
#include "binding/bom.h"
#include "binding/deliveryNote.h"
#include "binding/documents.h"
#include "binding/errors.h"
#include "binding/incoterm.h"
#include "binding/invoice.h"
#include "binding/invoiceLine.h"
#include "binding/item.h"
#include "binding/jobOrder.h"
#include "binding/oneToOneStock.h"
#include "binding/order.h"
#include "binding/partnerAddress.h"
#include "binding/partnerAddress2.h"
#include "binding/partners.h"
#include "binding/partners2.h"
#include "binding/paymentInformation.h"
#include "binding/permissionInformation.h"
#include "binding/processBasedFields.h"
#include "binding/processBasedFields2.h"
#include "binding/processBasedFields3.h"
#include "binding/regimeSpecific.h"
#include "binding/registrationInfo.h"
#include "soap/remotable/InvRegistry.h"
#include "soap/remotable/RemClassRegistry.h"

#include <mutex>

namespace ITorvexa1 {

namespace {

// The XML name is the descriptor's own Name, so renaming a type in its descriptor also changes the
// name it is registered under.
template <class T>
void Array()
{
    soap::RemClassRegistry().RegisterXSInfo(T::StaticType(), TypesNamespace, T::StaticType().Name, "");
}

template <class T>
void Class()
{
    soap::RemClassRegistry().RegisterXSClass(T::StaticType(), TypesNamespace, T::StaticType().Name, "", false,
                                             soap::TObjMultiRefOption::ocDefault);
}

// propName must be the property name as the class declares it, with any trailing underscore;
// extName carries the XML name in the form [ExtName="..."].
template <class T>
void ExternalPropName(const char* propName, const char* extName)
{
    soap::RemClassRegistry().RegisterExternalPropName(T::StaticType(), propName, extName);
}

void Register()
{
    soap::InvRegistry().RegisterInterface(ITorvexa::MetaData(), IntfNamespace, "", "", "");
    // With the operation ServiceTest, for example, the template yields
    // urn:TorvexaIntf-ITorvexa#ServiceTest.
    soap::InvRegistry().RegisterDefaultSOAPAction(ITorvexa::MetaData(), SOAPActionTemplate);

    // Order matters: a lookup by type or by name finds the first registration,
    // and an external property name needs its class registered before it.
    Array<Array_Of_permissionInformation>();
    Array<Array_Of_oneToOneStock>();
    Array<Array_Of_regimeSpecific>();
    Array<Array_Of_errors>();
    Array<Array_Of_registrationInfo>();
    Array<Array_Of_additionalFields>();
    Array<Array_Of_partners>();
    Class<partnerAddress>();
    Class<processBasedFields>();
    Class<partners>();
    Class<addCosts>();
    // The property type_ thus stands for the XML element "type".
    ExternalPropName<addCosts>("type_", "[ExtName=\"type\"]");
    Class<oneToOneStock>();
    Class<errors>();
    Class<ImpExpInterface_Res>();
    Class<additionalFields>();
    // The entry belongs to one class: the one made for type_ of addCosts does not cover this
    // class, so each class with a type_ property needs its own.
    ExternalPropName<additionalFields>("type_", "[ExtName=\"type\"]");
    Class<partnerAddress2>();
    Class<item>();
    Class<additionalFields2>();
    ExternalPropName<additionalFields2>("type_", "[ExtName=\"type\"]");
    Class<bom>();
    ExternalPropName<bom>("var_", "[ExtName=\"var\"]");
    Class<jobOrder>();
    Class<permissionInformation>();
    Class<documents>();
    Array<Array_Of_invoice>();
    Class<ImpExpInterface>();
    Class<processBasedFields3>();
    Array<Array_Of_documents>();
    Array<Array_Of_additionalFields2>();
    Class<partners2>();
    Array<Array_Of_invoiceLine>();
    Class<paymentInformation>();
    Class<regimeSpecific>();
    Class<registrationInfo>();
    Class<invoiceLine>();
    // Has to stay below the registration of invoiceLine, as its other properties need no entry
    // here.
    ExternalPropName<invoiceLine>("unit_", "[ExtName=\"unit\"]");
    Class<deliveryNote>();
    Class<order>();
    Class<processBasedFields2>();
    Array<Array_Of_partners2>();
    Array<Array_Of_addCosts>();
    Class<invoice>();
    Class<incoterm>();
}

} // namespace

void InitITorvexa1()
{
    static std::once_flag once;
    // Concurrent callers wait until the running registration is complete, so none returns to
    // half-filled registries. If Register throws, the exception reaches the caller and the flag
    // stays unset; the next call then starts again from the first registration.
    std::call_once(once, &Register);
}

} // namespace ITorvexa1
