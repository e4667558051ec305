// A free type/value pair of an invoice line; type_ is the element "type".
#pragma once

#include "soap/remotable/Property.h"

#include <string>

namespace ITorvexa1 {

#define additionalFields_FIELDS(P) \
    P(std::string, type_) \
    P(std::string, value)

class additionalFields : public soap::TRemotable {
    SOAP_REMOTABLE(additionalFields, additionalFields_FIELDS)
};

// An array of additionalFields objects; a slot may hold no object.
using Array_Of_additionalFields = soap::TArrayOf<additionalFields>;

} // namespace ITorvexa1
