// Process-specific fields of the job order.
#pragma once

#include "soap/remotable/Property.h"

#include <string>

namespace ITorvexa1 {

#define processBasedFields_FIELDS(P) \
    P(std::string, officeExport)

class processBasedFields : public soap::TRemotable {
    SOAP_REMOTABLE(processBasedFields, processBasedFields_FIELDS)
};

} // namespace ITorvexa1
