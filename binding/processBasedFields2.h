// Process-specific fields of an invoice line.
#pragma once

#include "soap/remotable/Property.h"
#include "soap/remotable/XSDateTime.h"
#include "soap/remotable/XSDecimal.h"

#include <string>

namespace ITorvexa1 {

// Carries the process details of one line, mixing text, dates, Boolean flags and two quantities:
// bwhUnloadingQty is a decimal, bwhUnloadingPackQty a whole number. The invoice line holds a
// single such object, under the name processBasedFields without the 2.
#define processBasedFields2_FIELDS(P) \
    P(soap::TXSDateTime, proofOfExitDate) \
    P(std::string, bwhCode) \
    P(soap::TXSDateTime, bwhUnloadingDate) \
    P(soap::TXSDecimal, bwhUnloadingQty) \
    P(soap::Integer, bwhUnloadingPackQty) \
    P(soap::Boolean, generalBWH) \
    P(soap::Boolean, damagedMaterial) \
    P(std::string, bwhUnloadingComment) \
    P(soap::TXSDateTime, taxReceiptDate) \
    P(std::string, SAPSDDocument) \
    P(std::string, SAPBusProducer) \
    P(std::string, serialNumber) \
    P(std::string, palletLocation) \
    P(soap::TXSDateTime, truckArrivalDate) \
    P(soap::Boolean, lineFOCFlag) \
    P(std::string, numberPlate) \
    P(soap::Boolean, urgentFlag) \
    P(soap::Boolean, removedLine) \
    P(soap::Boolean, countDiffJobOrder) \
    P(std::string, surveillanceCertNo) \
    P(soap::TXSDateTime, surveillanceCertDate)

class processBasedFields2 : public soap::TRemotable {
    // Macros ignore namespaces, so the class name in front of _FIELDS is what keeps this list
    // apart from those of processBasedFields and processBasedFields3.
    SOAP_REMOTABLE(processBasedFields2, processBasedFields2_FIELDS)
};

} // namespace ITorvexa1
