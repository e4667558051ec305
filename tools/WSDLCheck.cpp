/*
 * Checks a service's WSDL document against the built-in ITorvexa binding and prints the result for
 * a person to read. The document is loaded and compared first, and the report is written only
 * after that has succeeded, so a failure leaves the output stream empty and puts one line on the
 * error stream. The list of differences drives both the printed lines and the exit status.
 */
#include "tools/WSDLCheck.h"

#include "binding/GetITorvexa.h"
#include "client/ServiceEndpoint.h"
#include "binding/ITorvexa.h"
#include "soap/MaskedURL.h"
#include "soap/WSDLContract.h"

#include <cstdio>
#include <ostream>

namespace tools {

namespace {

// Text taken from the document, safe for a terminal: control characters as \xHH.
std::string Printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // The cast keeps bytes from 0x80 up out of the test below where char is signed, so UTF-8
        // letters pass unchanged. An ESC byte (0x1B) becomes the four characters \x1b, and a line
        // feed becomes \x0a, which keeps each difference on one line.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

std::string Count(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

int RunWSDLCheck(const TServiceTarget& target, std::ostream& out, std::ostream& err)
{
    // Declared outside the try because the report is written after it; the local hold on the
    // document ends with the try block.
    std::vector<soap::TWSDLDifference> differences;
    try {
        const std::shared_ptr<const soap::TSOAPDocument> wsdl = LoadServiceWSDL(target);
        // The path the endpoint rule puts below every service address.
        const soap::TWSDLContractTarget contract{&ITorvexa1::ITorvexa::MetaData(), ITorvexa1::defSvc,
                                                 ITorvexa1::defPrt, client::ServiceEndpoint("")};
        differences = soap::CompareWSDLContract(*wsdl, contract);
    } catch (const soap::ENotWSDL& e) {
        err << "HATA: " << Printable(soap::MaskedURL(target.WSDLLocation)) << ": not a WSDL 1.1 document: "
            << Printable(e.Message()) << '\n'
            << std::flush;
        return 2;
    } catch (const soap::Exception& e) {
        err << "HATA: " << Printable(e.Message()) << '\n' << std::flush;
        return 2;
    }

    std::size_t drift = 0;
    // Points at the group of the previous difference, inside the vector, which must not change
    // during the loop. A heading is printed whenever the group changes, so differences of one
    // group have to be adjacent to share a heading.
    const std::string* group = nullptr;
    for (const soap::TWSDLDifference& d : differences) {
        if (!group || *group != d.Group)
            out << Printable(d.Group) << '\n';
        group = &d.Group;
        drift += d.IsNote ? 0 : 1;
        out << (d.IsNote ? "  note: " : "  drift: ") << Printable(d.Where) << ": the binding expects "
            << Printable(d.Expected) << ", the WSDL says " << Printable(d.Found)
            << (d.IsNote ? " (same on the wire)" : "") << '\n';
    }
    // Notes count neither as drift nor towards the status: with three differences of which one is
    // a note, drift is 2, the summary ends in "(1 note)" and the result is 1.
    const std::size_t notes = differences.size() - drift;
    if (drift == 0)
        out << "wsdl-check: the WSDL matches the ITorvexa binding";
    else
        out << "wsdl-check: " << Count(drift, "difference", "differences") << " from the ITorvexa binding";
    if (notes > 0)
        out << " (" << Count(notes, "note", "notes") << ")";
    out << '\n' << std::flush;
    return drift == 0 ? 0 : 1;
}

} // namespace tools
