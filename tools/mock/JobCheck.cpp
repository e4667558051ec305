/*
 * Walks a job's invoices and their lines in one pass and reports each finding to a collector that
 * writes into the response under construction. The collector is closed once after the walk, when
 * the total is final, and that total is returned beside the response.
 */
#include "tools/mock/JobCheck.h"

#include <string>

namespace tools {

namespace {

// Lists errors up to MaxListedErrors and counts the rest; a description is
// made only for an error that is listed.
class TErrorList {
public:
    explicit TErrorList(ITorvexa1::ImpExpInterface_Res& response) : FResponse(response) {}

    template <class Describe>
    void Add(const char* code, Describe describe)
    {
        // The test uses the count before this error: the 1000th sees 999 and is listed, the 1001st
        // sees 1000 and only raises the count, so describe() never runs for it.
        if (FFound++ < MaxListedErrors) {
            ITorvexa1::errors* error = FResponse.get_errors().Add();
            error->set_errorCode(code);
            error->set_errorDescription(describe());
        }
    }

    // Adds the entry that counts the errors not listed, when there are any.
    void Close()
    {
        if (FFound <= MaxListedErrors)
            return;
        ITorvexa1::errors* error = FResponse.get_errors().Add();
        error->set_errorCode(MoreErrorsCode);
        // With 1003 errors found this reports 3; the entry itself is not counted in FFound.
        error->set_errorDescription(std::to_string(FFound - MaxListedErrors) + " hata daha var; yalnızca ilk " +
                                    std::to_string(MaxListedErrors) + " hata listelendi");
    }

    std::size_t Found() const { return FFound; }

private:
    // Not owned; the response must outlive this list.
    ITorvexa1::ImpExpInterface_Res& FResponse;
    std::size_t FFound = 0;
};

} // namespace

TJobVerdict CheckJob(const ITorvexa1::ImpExpInterface& job)
{
    auto response = std::make_unique<ITorvexa1::ImpExpInterface_Res>();
    response->set_webServiceReqId(job.get_webServiceReqId());
    response->set_result("00");
    TErrorList errors(*response);
    const auto& invoices = job.get_invoice();
    for (std::size_t i = 0; i < invoices.Length(); ++i) {
        const ITorvexa1::invoice* invoice = invoices[i];
        // Skipping still advances i, so later paths keep their positions in the job.
        if (!invoice)
            continue;
        const auto path = [i] { return "invoice[" + std::to_string(i) + "]"; };
        if (invoice->get_invoiceNo().empty())
            errors.Add(MissingInvoiceNoCode, [&] { return "Fatura numarası (invoiceNo) boş: " + path(); });
        const auto& lines = invoice->get_invoiceLine();
        for (std::size_t j = 0; j < lines.Length(); ++j)
            if (lines[j] && lines[j]->get_lineNo() == 0)
                errors.Add(ZeroLineNoCode, [&] {
                    return "Fatura kalemi numarası (lineNo) 0: " + path() + ".invoiceLine[" + std::to_string(j) + "]";
                });
    }
    errors.Close();
    return {std::move(response), errors.Found()};
}

} // namespace tools
