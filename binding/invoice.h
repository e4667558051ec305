// An invoice of the job with its partners, costs, payment, documents and lines.
#pragma once

#include "binding/addCosts.h"
#include "binding/additionalFields2.h"
#include "binding/documents.h"
#include "binding/incoterm.h"
#include "binding/invoiceLine.h"
#include "binding/partners2.h"
#include "binding/paymentInformation.h"
#include "binding/processBasedFields3.h"
#include "soap/remotable/Property.h"
#include "soap/remotable/XSDateTime.h"
#include "soap/remotable/XSDecimal.h"

#include <string>

namespace ITorvexa1 {

// Describes an invoice as one list of type/name pairs, which the class below hands to
// SOAP_REMOTABLE along with its own name. Single values sit beside nested objects, while partners,
// costs, documents, additional fields and lines are arrays. Three types carry a number that the
// member name lacks: partners2 fills partners, processBasedFields3 fills processBasedFields and
// additionalFields2 fills additionalFields.
#define invoice_FIELDS(P) \
    P(std::string, invoiceNo) \
    P(soap::TXSDateTime, invoiceDate) \
    P(std::string, invGUID) \
    P(soap::TXSDateTime, customsDate) \
    P(std::string, company) \
    P(std::string, plant) \
    P(std::string, operationGroup) \
    P(soap::TXSDecimal, totAmount) \
    P(soap::TXSDecimal, grossAmount) \
    P(soap::TXSDecimal, discount) \
    P(std::string, currency) \
    P(soap::TXSDecimal, gWeight) \
    P(soap::TXSDecimal, nWeight) \
    P(std::string, invCreator) \
    P(soap::Boolean, focFlag) \
    P(soap::Boolean, manualInvoice) \
    P(soap::Integer, numberOfPackages) \
    P(std::string, billOfLading) \
    P(std::string, houseBillofLading) \
    P(Array_Of_partners2, partners) \
    P(incoterm, incoterm) \
    P(Array_Of_addCosts, addCosts) \
    P(paymentInformation, paymentInformation) \
    P(Array_Of_documents, documents) \
    P(processBasedFields3, processBasedFields) \
    P(Array_Of_additionalFields2, additionalFields) \
    P(Array_Of_invoiceLine, invoiceLine)

class invoice : public soap::TRemotable {
    // In the entries for incoterm and paymentInformation the type and the member share one word:
    // the first argument is the type, the second the name.
    SOAP_REMOTABLE(invoice, invoice_FIELDS)
};

// An array of invoice objects; a slot may hold no object.
using Array_Of_invoice = soap::TArrayOf<invoice>;

} // namespace ITorvexa1
