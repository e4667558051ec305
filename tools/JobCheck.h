// The mock service's judgement of an import/export job: the response it
// gives to osImpExpInterface.
#pragma once

#include "binding/ImpExpInterface.h"
#include "binding/ImpExpInterface_Res.h"

#include <memory>

namespace tools {

// Error code of an invoice whose invoiceNo is empty.
inline constexpr char MissingInvoiceNoCode[] = "E101";
// Error code of an invoice line whose lineNo is 0.
inline constexpr char ZeroLineNoCode[] = "E102";

// The response to `job`: its webServiceReqId, result "00", and one error per
// invoice with an empty invoiceNo (E101, "Fatura numarası (invoiceNo) boş:
// invoice[i]") and per invoice line with lineNo 0 (E102, "Fatura kalemi
// numarası (lineNo) 0: invoice[i].invoiceLine[j]"), invoice by invoice, each
// invoice's own error before those of its lines; i and j count from 0 as in
// the job file. Empty slots are passed over.
std::unique_ptr<ITorvexa1::ImpExpInterface_Res> CheckJob(const ITorvexa1::ImpExpInterface& job);

} // namespace tools
