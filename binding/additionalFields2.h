// A free type/value pair of an invoice; type_ is the element "type".
#pragma once

#include "soap/remotable/Property.h"

#include <string>

namespace ITorvexa1 {

#define additionalFields2_FIELDS(P) \
    P(std::string, type_) \
    P(std::string, value)

class additionalFields2 : public soap::TRemotable {
    SOAP_REMOTABLE(additionalFields2, additionalFields2_FIELDS)
};

// An array of additionalFields2 objects; a slot may hold no object.
using Array_Of_additionalFields2 = soap::TArrayOf<additionalFields2>;

} // namespace ITorvexa1
