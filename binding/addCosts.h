// An additional cost of an invoice; type_ is the element "type".
#pragma once

#include "soap/remotable/Property.h"
#include "soap/remotable/XSDecimal.h"

#include <string>

namespace ITorvexa1 {

#define addCosts_FIELDS(P) \
    P(std::string, type_) \
    P(soap::TXSDecimal, amount)

class addCosts : public soap::TRemotable {
    SOAP_REMOTABLE(addCosts, addCosts_FIELDS)
};

// An array of addCosts objects; a slot may hold no object.
using Array_Of_addCosts = soap::TArrayOf<addCosts>;

} // namespace ITorvexa1
