// A line of an invoice: amounts, quantity, item and customs details; unit_ is the element "unit".
#pragma once

#include "binding/additionalFields.h"
#include "binding/bom.h"
#include "binding/deliveryNote.h"
#include "binding/item.h"
#include "binding/oneToOneStock.h"
#include "binding/order.h"
#include "binding/permissionInformation.h"
#include "binding/processBasedFields2.h"
#include "binding/regimeSpecific.h"
#include "binding/registrationInfo.h"
#include "soap/remotable/Property.h"
#include "soap/remotable/XSDecimal.h"

#include <string>

namespace ITorvexa1 {

// Describes one invoice line as a list of type/name pairs that the class passes to SOAP_REMOTABLE.
// Amounts, weights and quantity are decimals, while lineNo and jobOrderLine are integers. The
// item, delivery note, order and bom occur once per line, whereas permissions, regime details,
// stock keys, registrations and additional fields are arrays.
#define invoiceLine_FIELDS(P) \
    P(soap::Integer, lineNo) \
    P(soap::Integer, jobOrderLine) \
    P(soap::TXSDecimal, amount) \
    P(soap::TXSDecimal, amountCIF) \
    P(soap::TXSDecimal, nWeight) \
    P(soap::TXSDecimal, gWeight) \
    P(soap::TXSDecimal, quantity) \
    P(std::string, unit_) \
    P(std::string, cpcCode) \
    P(std::string, businessUnitCodeSent) \
    P(std::string, businessUnitCodeReceived) \
    P(item, item) \
    P(deliveryNote, deliveryNote) \
    P(order, order) \
    P(bom, bom) \
    P(Array_Of_permissionInformation, permissionInformation) \
    P(Array_Of_regimeSpecific, regimeSpecific) \
    P(Array_Of_oneToOneStock, oneToOneStock) \
    P(Array_Of_registrationInfo, registrationInfo) \
    P(processBasedFields2, processBasedFields) \
    P(Array_Of_additionalFields, additionalFields)

class invoiceLine : public soap::TRemotable {
    // A // comment inside the list would swallow the entries after it, since backslashes join the
    // lines before comments are removed; keep notes outside the macro.
    SOAP_REMOTABLE(invoiceLine, invoiceLine_FIELDS)
};

// An array of invoiceLine objects; a slot may hold no object.
using Array_Of_invoiceLine = soap::TArrayOf<invoiceLine>;

} // namespace ITorvexa1
