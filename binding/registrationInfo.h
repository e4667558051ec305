// A customs registration of an invoice line.
#pragma once

#include "soap/remotable/Property.h"
#include "soap/remotable/XSDateTime.h"

#include <string>

namespace ITorvexa1 {

#define registrationInfo_FIELDS(P) \
    P(std::string, registrationType) \
    P(std::string, registrationNumber) \
    P(soap::TXSDateTime, registrationDate) \
    P(soap::Integer, registrationLineNo) \
    P(soap::Integer, registrationPackageCount) \
    P(std::string, lineInformation) \
    P(soap::TXSDateTime, closureDate)

class registrationInfo : public soap::TRemotable {
    SOAP_REMOTABLE(registrationInfo, registrationInfo_FIELDS)
};

// An array of registrationInfo objects; a slot may hold no object.
using Array_Of_registrationInfo = soap::TArrayOf<registrationInfo>;

} // namespace ITorvexa1
