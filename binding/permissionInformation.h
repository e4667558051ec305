// A permission applied for or granted for an invoice line.
#pragma once

#include "soap/remotable/Property.h"
#include "soap/remotable/XSDateTime.h"

#include <string>

namespace ITorvexa1 {

#define permissionInformation_FIELDS(P) \
    P(std::string, applicationStatus) \
    P(std::string, appliedAuthority) \
    P(soap::TXSDateTime, applicationDate) \
    P(std::string, applicationCode) \
    P(std::string, applicantName) \
    P(soap::TXSDateTime, applicationResultDate) \
    P(std::string, permissionDocNo) \
    P(soap::TXSDateTime, permissionValidFrom) \
    P(soap::TXSDateTime, permissionValidTo)

class permissionInformation : public soap::TRemotable {
    SOAP_REMOTABLE(permissionInformation, permissionInformation_FIELDS)
};

// An array of permissionInformation objects; a slot may hold no object.
using Array_Of_permissionInformation = soap::TArrayOf<permissionInformation>;

} // namespace ITorvexa1
