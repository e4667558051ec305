// A partner of the job order with its address.
#pragma once

#include "binding/partnerAddress.h"
#include "soap/remotable/Property.h"

#include <string>

namespace ITorvexa1 {

#define partners_FIELDS(P) \
    P(std::string, partnerType) \
    P(partnerAddress, partnerAddress)

class partners : public soap::TRemotable {
    SOAP_REMOTABLE(partners, partners_FIELDS)
};

// An array of partners objects; a slot may hold no object.
using Array_Of_partners = soap::TArrayOf<partners>;

} // namespace ITorvexa1
