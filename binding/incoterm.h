// The delivery terms of an invoice.
#pragma once

#include "soap/remotable/Property.h"

#include <string>

namespace ITorvexa1 {

#define incoterm_FIELDS(P) \
    P(std::string, code) \
    P(std::string, desc)

class incoterm : public soap::TRemotable {
    SOAP_REMOTABLE(incoterm, incoterm_FIELDS)
};

} // namespace ITorvexa1
