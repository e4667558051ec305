// The bill of materials of an invoice line; var_ is the element "var".
#pragma once

#include "soap/remotable/Property.h"

#include <string>

namespace ITorvexa1 {

#define bom_FIELDS(P) \
    P(std::string, no) \
    P(std::string, var_)

class bom : public soap::TRemotable {
    SOAP_REMOTABLE(bom, bom_FIELDS)
};

} // namespace ITorvexa1
