// The item of an invoice line.
#pragma once

#include "soap/remotable/Property.h"
#include "soap/remotable/XSDecimal.h"

#include <string>

namespace ITorvexa1 {

// Lists the fields of an item; only unitPrice and statisticalQuantity are decimals, and hsCode is
// text, so a code keeps its leading zeros.
#define item_FIELDS(P) \
    P(std::string, itemNo) \
    P(std::string, itemDesc) \
    P(soap::TXSDecimal, unitPrice) \
    P(std::string, hsCode) \
    P(soap::TXSDecimal, statisticalQuantity) \
    P(std::string, statisticalUoM) \
    P(std::string, coo)

class item : public soap::TRemotable {
    SOAP_REMOTABLE(item, item_FIELDS)
};

} // namespace ITorvexa1
