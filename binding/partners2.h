// A partner of an invoice with its address.
#pragma once

#include "binding/partnerAddress2.h"
#include "soap/remotable/Property.h"

#include <string>

namespace ITorvexa1 {

#define partners2_FIELDS(P) \
    P(std::string, partnerType) \
    P(partnerAddress2, partnerAddress)

class partners2 : public soap::TRemotable {
    SOAP_REMOTABLE(partners2, partners2_FIELDS)
};

// An array of partners2 objects; a slot may hold no object.
using Array_Of_partners2 = soap::TArrayOf<partners2>;

} // namespace ITorvexa1
