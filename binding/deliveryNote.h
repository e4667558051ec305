// The delivery note line an invoice line refers to.
#pragma once

#include "soap/remotable/Property.h"
#include "soap/remotable/XSDateTime.h"

#include <string>

namespace ITorvexa1 {

#define deliveryNote_FIELDS(P) \
    P(std::string, delNoteNo) \
    P(soap::Integer, delNoteLineNo) \
    P(soap::TXSDateTime, delNoteDate)

class deliveryNote : public soap::TRemotable {
    SOAP_REMOTABLE(deliveryNote, deliveryNote_FIELDS)
};

} // namespace ITorvexa1
