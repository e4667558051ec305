// The mock service's judgement of an import/export job: the response it
// gives to osImpExpInterface.
#pragma once

#include "binding/ImpExpInterface.h"
#include "binding/ImpExpInterface_Res.h"

#include <cstddef>
#include <memory>

namespace tools {

// Error code of an invoice whose invoiceNo is empty.
inline constexpr char MissingInvoiceNoCode[] = "E101";
// Error code of an invoice line whose lineNo is 0.
inline constexpr char ZeroLineNoCode[] = "E102";
// Error code of the entry that counts the errors beyond MaxListedErrors.
inline constexpr char MoreErrorsCode[] = "E199";
// The most errors a response lists one by one.
inline constexpr std::size_t MaxListedErrors = 1000;

struct TJobVerdict {
    std::unique_ptr<ITorvexa1::ImpExpInterface_Res> Response;
    std::size_t ErrorsFound = 0; // listed or not
};

// The response to `job`: its webServiceReqId, result "00", and one error per
// invoice with an empty invoiceNo (E101, "Fatura numarası (invoiceNo) boş:
// invoice[i]") and per invoice line with lineNo 0 (E102, "Fatura kalemi
// numarası (lineNo) 0: invoice[i].invoiceLine[j]"), invoice by invoice, each
// invoice's own error before those of its lines; i and j count from 0 as in
// the job file. Empty slots are passed over. The first MaxListedErrors
// errors are listed; the others are only counted, and one last entry gives
// their number N (E199, "N hata daha var; yalnızca ilk 1000 hata
// listelendi"), so that the response stays small whatever the job holds.
TJobVerdict CheckJob(const ITorvexa1::ImpExpInterface& job);

} // namespace tools
