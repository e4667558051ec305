// The order line an invoice line refers to.
#pragma once

#include "soap/remotable/Property.h"
#include "soap/remotable/XSDateTime.h"

#include <string>

namespace ITorvexa1 {

#define order_FIELDS(P) \
    P(std::string, orderNo) \
    P(soap::Integer, orderLineNo) \
    P(soap::TXSDateTime, orderDate)

class order : public soap::TRemotable {
    SOAP_REMOTABLE(order, order_FIELDS)
};

} // namespace ITorvexa1
