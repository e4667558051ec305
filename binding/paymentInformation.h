// How and when an invoice is paid.
#pragma once

#include "soap/remotable/Property.h"
#include "soap/remotable/XSDateTime.h"
#include "soap/remotable/XSDecimal.h"

#include <string>

namespace ITorvexa1 {

// Keeps payment type, date, bank and group in one object, of which an invoice holds exactly one;
// paymentGroupNumber is text despite its name, and paymentGroupAmount is the sole decimal.
#define paymentInformation_FIELDS(P) \
    P(std::string, paymentType) \
    P(soap::TXSDateTime, paymentDate) \
    P(std::string, paymentBankCode) \
    P(std::string, paymentBankBranchCode) \
    P(std::string, paymentGroupNumber) \
    P(soap::TXSDecimal, paymentGroupAmount)

class paymentInformation : public soap::TRemotable {
    SOAP_REMOTABLE(paymentInformation, paymentInformation_FIELDS)
};

} // namespace ITorvexa1
