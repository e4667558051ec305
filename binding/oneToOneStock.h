// A stock key matched one to one with an invoice line.
#pragma once

#include "soap/remotable/Property.h"

#include <string>

namespace ITorvexa1 {

#define oneToOneStock_FIELDS(P) \
    P(std::string, stockKey)

class oneToOneStock : public soap::TRemotable {
    SOAP_REMOTABLE(oneToOneStock, oneToOneStock_FIELDS)
};

// An array of oneToOneStock objects; a slot may hold no object.
using Array_Of_oneToOneStock = soap::TArrayOf<oneToOneStock>;

} // namespace ITorvexa1
