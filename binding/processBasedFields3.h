// Process-specific fields of an invoice.
#pragma once

#include "soap/remotable/Property.h"
#include "soap/remotable/XSDateTime.h"
#include "soap/remotable/XSDecimal.h"

#include <string>

namespace ITorvexa1 {

// Holds process details of the invoice as a whole rather than of a line, stored there under the
// name processBasedFields. The decimals additionalCosts and additionalCostsFOC are separate
// members from the invoice's addCosts array, and nothing in this list ties them together.
#define processBasedFields3_FIELDS(P) \
    P(std::string, authorizedInvoiceNumber) \
    P(std::string, invoiceType) \
    P(std::string, cancelledInvoiceId) \
    P(std::string, paymentTypeERP) \
    P(soap::TXSDecimal, additionalCosts) \
    P(soap::TXSDecimal, additionalCostsFOC) \
    P(std::string, contanierNo) \
    P(std::string, motType) \
    P(std::string, preferredBWH) \
    P(std::string, tradeCountry) \
    P(std::string, tpsApprovalId) \
    P(soap::TXSDateTime, tpsApprovalDate)

class processBasedFields3 : public soap::TRemotable {
    SOAP_REMOTABLE(processBasedFields3, processBasedFields3_FIELDS)
};

} // namespace ITorvexa1
