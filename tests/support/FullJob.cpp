/*
 * Builds a complete job object in memory from fixed sample values. MakeFullJob makes the root and
 * its job order, then appends invoices from MakeInvoice, which in turn appends lines from
 * MakeLine. Single object fields are handed over as unique_ptr through setters that return the
 * previous value, and Fill checks that there was none. Repeated fields grow in place through Add
 * or take a finished object through Append. The values depend only on the indices, so equal
 * arguments give equal content.
 */
#include "tests/support/FullJob.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace ITorvexa1::test {

namespace {

using namespace std::chrono;

// Every object field set here was empty, so a setter hands nothing back;
// anything else would be a fault of this builder.
template <class T>
void Fill(std::unique_ptr<T> previous)
{
    // Unlike assert, this also stops the program in builds that define NDEBUG.
    if (previous)
        std::abort();
}

std::unique_ptr<soap::TXSDecimal> Dec(double value) { return std::make_unique<soap::TXSDecimal>(value); }

// The parts are taken as UTC: Date(2024, 2, 28, 8, 30) is 08:30 UTC on 28 February 2024. The
// calendar date is not checked here, so callers must pass one that exists.
std::unique_ptr<soap::TXSDateTime> Date(int y, unsigned m, unsigned d, int h = 0, int min = 0)
{
    auto date = std::make_unique<soap::TXSDateTime>();
    date->SetUTCDateTime(sys_days{year{y} / m / d} + hours{h} + minutes{min});
    return date;
}

// Appends the number without padding: N("PO-", 3) gives "PO-3".
std::string N(const char* prefix, int i) { return prefix + std::to_string(i); }

// A template because the partners of the job order and those of an invoice have address types of
// their own, which share these setter names.
template <class Address>
std::unique_ptr<Address> MakeAddress(int i)
{
    auto a = std::make_unique<Address>();
    a->set_addrNo(N("A-", i));
    // The ampersand has to be escaped in XML, and the Turkish letters take more than one byte in
    // UTF-8.
    a->set_addrName("Örnek Dış Ticaret A.Ş. & Ortakları");
    a->set_addrStreet("Atatürk Cad. No:" + std::to_string(10 + i));
    a->set_addrCity("İstanbul");
    a->set_addrCtry("TR");
    a->set_addrState("34");
    a->set_addrZip("34000");
    a->set_addrRelation(i % 2 ? "SH" : "CN");
    return a;
}

// Both indices count from 0, while the line numbers set from them start at 1.
std::unique_ptr<invoiceLine> MakeLine(int inv, int no)
{
    auto line = std::make_unique<invoiceLine>();
    line->set_lineNo(no + 1);
    // Invoice 0 gets 1, 2 and so on, invoice 1 starts at 101. The numbers stay distinct while an
    // invoice has at most 100 lines; line index 100 of invoice 0 would give 101 again.
    line->set_jobOrderLine(inv * 100 + no + 1);
    Fill(line->set_amount(Dec(1250.5 + no)));
    Fill(line->set_amountCIF(Dec(1312.75 + no)));
    Fill(line->set_nWeight(Dec(12.125)));
    Fill(line->set_gWeight(Dec(13.5)));
    Fill(line->set_quantity(Dec(100 + no)));
    line->set_unit_("ADT");
    line->set_cpcCode("4000");
    line->set_businessUnitCodeSent("BU-S");
    line->set_businessUnitCodeReceived("BU-R");

    auto it = std::make_unique<item>();
    // Depends on the line alone, so the same material numbers come back in each invoice; the order
    // number below depends on the invoice instead.
    it->set_itemNo(N("MAT-", no));
    // Holds both angle brackets, both kinds of quote and a non-ASCII letter, so that escaping is
    // exercised in an ordinary text field.
    it->set_itemDesc("Çelik vida M8 <10'lu paket> \"A\" kalite");
    // 12.505 has no exact binary form, unlike the other amounts in this builder, so its decimal
    // text depends on how the double is converted.
    Fill(it->set_unitPrice(Dec(12.505)));
    it->set_hsCode("731815");
    Fill(it->set_statisticalQuantity(Dec(1.5)));
    it->set_statisticalUoM("KG");
    it->set_coo("DE");
    // The item is complete before it is moved into the line; after this the local pointer is empty
    // and must not be used.
    Fill(line->set_item(std::move(it)));

    auto note = std::make_unique<deliveryNote>();
    note->set_delNoteNo(N("DN-", no));
    note->set_delNoteLineNo(no + 1);
    Fill(note->set_delNoteDate(Date(2024, 2, 28, 8, 30)));
    Fill(line->set_deliveryNote(std::move(note)));

    auto ord = std::make_unique<order>();
    ord->set_orderNo(N("PO-", inv));
    ord->set_orderLineNo(no + 10);
    Fill(ord->set_orderDate(Date(2024, 1, 15)));
    Fill(line->set_order(std::move(ord)));

    auto b = std::make_unique<bom>();
    b->set_no(N("BOM-", no));
    b->set_var_("V1");
    Fill(line->set_bom(std::move(b)));

    // Add returns a pointer to an element that stays in the array, so it is filled in place and
    // not handed over. Fill is needed only for the element's own object fields.
    permissionInformation* permission = line->get_permissionInformation().Add();
    permission->set_applicationStatus("ONAY");
    permission->set_appliedAuthority("TSE");
    Fill(permission->set_applicationDate(Date(2024, 1, 2)));
    permission->set_applicationCode("APP-1");
    permission->set_applicantName("Örnek A.Ş.");
    Fill(permission->set_applicationResultDate(Date(2024, 1, 9)));
    permission->set_permissionDocNo("PD-1");
    Fill(permission->set_permissionValidFrom(Date(2024, 1, 10)));
    Fill(permission->set_permissionValidTo(Date(2024, 12, 31, 23, 59)));

    // Two rounds give the arrays more than one element each, so that order and repetition show.
    // Two separate arrays grow here, regimeSpecific and oneToOneStock.
    for (int r = 0; r < 2; ++r) {
        regimeSpecific* regime = line->get_regimeSpecific().Add();
        regime->set_registrationType("4000");
        regime->set_refInvoiceNo(N("REF-", r));
        regime->set_refInvoiceLineNo(r + 1);
        regime->set_refRegistrationNo(N("24341300IM", r));
        regime->set_refRegistrationLineNo(r + 2);
        Fill(regime->set_quantity(Dec(5 + r)));
        regime->set_quantityUoM("ADT");
        regime->set_bwhCode("BWH1");
        regime->set_addInfo("ek bilgi");
        line->get_oneToOneStock().Add()->set_stockKey(N("STK-", r));
    }

    registrationInfo* registration = line->get_registrationInfo().Add();
    registration->set_registrationType("EX");
    registration->set_registrationNumber("24341300EX000001");
    Fill(registration->set_registrationDate(Date(2024, 3, 1, 9)));
    registration->set_registrationLineNo(no + 1);
    registration->set_registrationPackageCount(3);
    registration->set_lineInformation("satır bilgisi");
    Fill(registration->set_closureDate(Date(2024, 3, 5, 17)));

    auto fields = std::make_unique<processBasedFields2>();
    Fill(fields->set_proofOfExitDate(Date(2024, 3, 2)));
    fields->set_bwhCode("BWH1");
    Fill(fields->set_bwhUnloadingDate(Date(2024, 3, 3, 14)));
    Fill(fields->set_bwhUnloadingQty(Dec(99.75)));
    fields->set_bwhUnloadingPackQty(4);
    fields->set_generalBWH(true);
    // Assigned although it is false, as are removedLine here and manualInvoice in the invoice, so
    // both values of a Boolean occur among the fields that are set.
    fields->set_damagedMaterial(false);
    fields->set_bwhUnloadingComment("hasarsız");
    Fill(fields->set_taxReceiptDate(Date(2024, 3, 4)));
    fields->set_SAPSDDocument("8000001");
    fields->set_SAPBusProducer("PROD");
    fields->set_serialNumber(N("SN-", no));
    fields->set_palletLocation("R1-A3");
    Fill(fields->set_truckArrivalDate(Date(2024, 3, 3, 6, 45)));
    fields->set_lineFOCFlag(true);
    fields->set_numberPlate("34 ABC 123");
    fields->set_urgentFlag(true);
    fields->set_removedLine(false);
    fields->set_countDiffJobOrder(true);
    fields->set_surveillanceCertNo("GZT-1");
    Fill(fields->set_surveillanceCertDate(Date(2024, 2, 20)));
    Fill(line->set_processBasedFields(std::move(fields)));

    for (int f = 0; f < 2; ++f) {
        additionalFields* extra = line->get_additionalFields().Add();
        extra->set_type_(N("LT", f));
        extra->set_value(N("değer ", f));
    }
    return line;
}

std::unique_ptr<invoice> MakeInvoice(int inv, int lines)
{
    auto in = std::make_unique<invoice>();
    in->set_invoiceNo(N("F-", inv));
    Fill(in->set_invoiceDate(Date(2024, 3, 1, 10)));
    // The same in each invoice, so it cannot tell two invoices apart; invoiceNo can.
    in->set_invGUID("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    Fill(in->set_customsDate(Date(2024, 3, 2, 12)));
    in->set_company("1000");
    in->set_plant("1100");
    in->set_operationGroup("IHR");
    // Fixed, however many lines the invoice gets, so a test must not expect the amounts of the
    // lines to add up to it.
    Fill(in->set_totAmount(Dec(1234567.5)));
    Fill(in->set_grossAmount(Dec(1300000.25)));
    // The only negative amount in the job.
    Fill(in->set_discount(Dec(-150.75)));
    in->set_currency("EUR");
    Fill(in->set_gWeight(Dec(1520.5)));
    Fill(in->set_nWeight(Dec(1480)));
    in->set_invCreator("kullanıcı");
    in->set_focFlag(true);
    in->set_manualInvoice(false);
    in->set_numberOfPackages(12);
    in->set_billOfLading("BL-1");
    in->set_houseBillofLading("HBL-1");

    for (int p = 0; p < 2; ++p) {
        partners2* partner = in->get_partners().Add();
        partner->set_partnerType(p ? "SH" : "BY");
        // The index picks the address as well, so the partners carry A-0 and A-1.
        Fill(partner->set_partnerAddress(MakeAddress<partnerAddress2>(p)));
    }

    auto terms = std::make_unique<incoterm>();
    terms->set_code("FOB");
    terms->set_desc("Free On Board");
    Fill(in->set_incoterm(std::move(terms)));

    for (int c = 0; c < 2; ++c) {
        addCosts* cost = in->get_addCosts().Add();
        cost->set_type_(c ? "SIGORTA" : "NAVLUN");
        // The first cost is 75.25, the second 150.5.
        Fill(cost->set_amount(Dec(75.25 * (c + 1))));
    }

    auto payment = std::make_unique<paymentInformation>();
    payment->set_paymentType("L/C");
    Fill(payment->set_paymentDate(Date(2024, 4, 1)));
    // Bank and branch codes are strings, which keeps their leading zeros.
    payment->set_paymentBankCode("0062");
    payment->set_paymentBankBranchCode("0101");
    payment->set_paymentGroupNumber("PG-1");
    // Half of totAmount above.
    Fill(payment->set_paymentGroupAmount(Dec(617283.75)));
    Fill(in->set_paymentInformation(std::move(payment)));

    for (int d = 0; d < 2; ++d) {
        documents* doc = in->get_documents().Add();
        doc->set_docNo(N("DOC-", d));
        Fill(doc->set_docDate(Date(2024, 2, 27)));
        doc->set_docType(d ? "ATR" : "EUR1");
    }

    auto fields = std::make_unique<processBasedFields3>();
    fields->set_authorizedInvoiceNumber(N("AUTH-", inv));
    fields->set_invoiceType("SATIS");
    fields->set_cancelledInvoiceId("F-0-IPTAL");
    fields->set_paymentTypeERP("P1");
    Fill(fields->set_additionalCosts(Dec(150.5)));
    // A zero amount is still an object that is set, not an empty pointer.
    Fill(fields->set_additionalCostsFOC(Dec(0)));
    fields->set_contanierNo("MSCU1234567");
    fields->set_motType("3");
    fields->set_preferredBWH("BWH1");
    fields->set_tradeCountry("DE");
    fields->set_tpsApprovalId("TPS-1");
    Fill(fields->set_tpsApprovalDate(Date(2024, 2, 29)));
    Fill(in->set_processBasedFields(std::move(fields)));

    for (int f = 0; f < 2; ++f) {
        additionalFields2* extra = in->get_additionalFields().Add();
        extra->set_type_(N("IT", f));
        extra->set_value(N("fatura değeri ", f));
    }

    // With a count of 0 the array stays empty and the invoice is otherwise complete.
    for (int l = 0; l < lines; ++l)
        in->get_invoiceLine().Append(MakeLine(inv, l));
    return in;
}

} // namespace

// MakeFullJob(2, 3) gives the invoices F-0 and F-1 with lines numbered 1 to 3 each, whose
// jobOrderLine values are 1 to 3 and 101 to 103. A count of 0 leaves the array concerned empty,
// while the job order is built in any case.
std::unique_ptr<ImpExpInterface> MakeFullJob(int invoices, int lines)
{
    auto job = std::make_unique<ImpExpInterface>();
    job->set_actionCode("N");
    job->set_webServiceReqId("42");
    job->set_processType("E");
    job->set_cb("X");

    auto order = std::make_unique<jobOrder>();
    order->set_jobOrderId("JO-2024-0001");
    Fill(order->set_jobOrderDate(Date(2024, 2, 26, 11, 5)));
    order->set_jobOrderCreator("operatör");
    // Apostrophes and Turkish letters in a free text, here without characters that must be escaped
    // in element content.
    order->set_jobOrderComments("Acil: 'öncelikli' sevkiyat");
    for (int p = 0; p < 2; ++p) {
        partners* partner = order->get_partners().Add();
        partner->set_partnerType(p ? "SH" : "CN");
        Fill(partner->set_partnerAddress(MakeAddress<partnerAddress>(p)));
    }
    auto office = std::make_unique<processBasedFields>();
    office->set_officeExport("TR340100");
    Fill(order->set_processBasedFields(std::move(office)));
    // The order goes into the job only once its partners and office are in it, since the local
    // pointer is empty afterwards.
    Fill(job->set_jobOrder(std::move(order)));

    for (int i = 0; i < invoices; ++i)
        job->get_invoice().Append(MakeInvoice(i, lines));
    return job;
}

} // namespace ITorvexa1::test
