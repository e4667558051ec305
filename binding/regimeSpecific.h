// Customs-regime details of an invoice line.
#pragma once

#include "soap/remotable/Property.h"
#include "soap/remotable/XSDecimal.h"

#include <string>

namespace ITorvexa1 {

#define regimeSpecific_FIELDS(P) \
    P(std::string, registrationType) \
    P(std::string, refInvoiceNo) \
    P(soap::Integer, refInvoiceLineNo) \
    P(std::string, refRegistrationNo) \
    P(soap::Integer, refRegistrationLineNo) \
    P(soap::TXSDecimal, quantity) \
    P(std::string, quantityUoM) \
    P(std::string, bwhCode) \
    P(std::string, addInfo)

class regimeSpecific : public soap::TRemotable {
    SOAP_REMOTABLE(regimeSpecific, regimeSpecific_FIELDS)
};

// An array of regimeSpecific objects; a slot may hold no object.
using Array_Of_regimeSpecific = soap::TArrayOf<regimeSpecific>;

} // namespace ITorvexa1
