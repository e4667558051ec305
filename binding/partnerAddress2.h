// The address of an invoice partner.
#pragma once

#include "soap/remotable/Property.h"

#include <string>

namespace ITorvexa1 {

// Holds an address purely as text, so leading zeros and letters in addrNo and addrZip survive;
// partners2 embeds one under the name partnerAddress.
#define partnerAddress2_FIELDS(P) \
    P(std::string, addrNo) \
    P(std::string, addrName) \
    P(std::string, addrStreet) \
    P(std::string, addrCity) \
    P(std::string, addrCtry) \
    P(std::string, addrState) \
    P(std::string, addrZip) \
    P(std::string, addrRelation)

class partnerAddress2 : public soap::TRemotable {
    SOAP_REMOTABLE(partnerAddress2, partnerAddress2_FIELDS)
};

} // namespace ITorvexa1
