/*
 * Walks a job's invoices and their lines once, appending error entries to a fresh response that
 * the caller receives even when nothing is wrong. AddError fills each entry; CheckJob decides
 * which ones are due.
 */
#include "tools/JobCheck.h"

#include <string>

namespace tools {

namespace {

void AddError(ITorvexa1::ImpExpInterface_Res& response, const char* code, std::string description)
{
    ITorvexa1::errors* error = response.get_errors().Add();
    error->set_errorCode(code);
    error->set_errorDescription(std::move(description));
}

} // namespace

std::unique_ptr<ITorvexa1::ImpExpInterface_Res> CheckJob(const ITorvexa1::ImpExpInterface& job)
{
    auto response = std::make_unique<ITorvexa1::ImpExpInterface_Res>();
    response->set_webServiceReqId(job.get_webServiceReqId());
    // Set once and not touched again, so a response with errors still carries "00".
    response->set_result("00");
    const auto& invoices = job.get_invoice();
    for (std::size_t i = 0; i < invoices.Length(); ++i) {
        const ITorvexa1::invoice* invoice = invoices[i];
        // The index advances past an empty slot, so paths keep the job's own positions: with slot
        // 0 empty, the next is invoice[1].
        if (!invoice)
            continue;
        const std::string path = "invoice[" + std::to_string(i) + "]";
        if (invoice->get_invoiceNo().empty())
            AddError(*response, MissingInvoiceNoCode, "Fatura numarası (invoiceNo) boş: " + path);
        const auto& lines = invoice->get_invoiceLine();
        for (std::size_t j = 0; j < lines.Length(); ++j)
            if (lines[j] && lines[j]->get_lineNo() == 0)
                AddError(*response, ZeroLineNoCode,
                         "Fatura kalemi numarası (lineNo) 0: " + path + ".invoiceLine[" + std::to_string(j) + "]");
    }
    return response;
}

} // namespace tools
