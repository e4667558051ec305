#include "soap/message/SOAPEnvelope.h"

#include "soap/base/Namespaces.h"
#include "soap/base/TextCompare.h"

namespace soap {

bool IsEnvelope(std::string_view localName, std::string_view ns) noexcept
{
    return localName == "Envelope" && (ns == SOAP11EnvelopeNamespace || ns == SOAP12EnvelopeNamespace);
}

bool IsMandatoryHeaderEntry(std::optional<std::string_view> unprefixed,
                            std::optional<std::string_view> inEnvelopeNamespace,
                            std::string_view envelopeNamespace) noexcept
{
    // The unprefixed attribute counts whatever the envelope's version.
    if (unprefixed && IsTrueText(*unprefixed))
        return true;
    if (!inEnvelopeNamespace || (envelopeNamespace != SOAP11EnvelopeNamespace &&
                                 envelopeNamespace != SOAP12EnvelopeNamespace))
        return false;
    // Both are of type xsd:boolean, whose blanks around do not count; SOAP
    // 1.1 allows only "0" and "1".
    const std::string_view flag = TrimBlanks(*inEnvelopeNamespace);
    return flag == "1" || (envelopeNamespace == SOAP12EnvelopeNamespace && flag == "true");
}

} // namespace soap
