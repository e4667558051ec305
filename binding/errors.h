// An error reported in the response.
#pragma once

#include "soap/remotable/Property.h"

#include <string>

namespace ITorvexa1 {

#define errors_FIELDS(P) \
    P(std::string, errorCode) \
    P(std::string, errorDescription)

class errors : public soap::TRemotable {
    SOAP_REMOTABLE(errors, errors_FIELDS)
};

// An array of errors objects; a slot may hold no object.
using Array_Of_errors = soap::TArrayOf<errors>;

} // namespace ITorvexa1
