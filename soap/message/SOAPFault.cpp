#include "soap/message/SOAPFault.h"

#include "soap/message/MessageTexts.h"
#include "soap/base/Exceptions.h"
#include "soap/base/Format.h"
#include "soap/base/TextCompare.h"

#include <string>

namespace soap {

namespace {

std::string SingleText(const TSOAPNode* element)
{
    if (!element)
        return {};
    const TSOAPNode* child = element->FirstChild();
    if (!child)
        return {};
    if (child->NextSibling() || (child->Kind() != TSOAPNodeKind::Text && child->Kind() != TSOAPNodeKind::CData))
        throw EXMLDocError(Format(texts::NotSingleTextNode, {element->Name().QualifiedName}));
    return std::string(child->Value());
}

} // namespace

bool IsFault(const TSOAPNode& element) noexcept { return element.IsElement() && element.LocalName() == "Fault"; }

void RaiseFault(const TSOAPNode& fault)
{
    const TSOAPNode* code = nullptr;
    const TSOAPNode* string = nullptr;
    const TSOAPNode* actor = nullptr;
    const TSOAPNode* detail = nullptr;
    for (const TSOAPNode* child = fault.FirstElementChild(); child; child = child->NextElementSibling()) {
        const std::string_view name = child->LocalName();
        if (SameTextIgnoringCase(name, "faultcode"))
            code = child;
        else if (SameTextIgnoringCase(name, "faultstring"))
            string = child;
        else if (SameTextIgnoringCase(name, "faultactor"))
            actor = child;
        else if (SameTextIgnoringCase(name, "detail"))
            detail = child;
    }
    std::string faultCode = SingleText(code);
    std::string message = SingleText(string);
    std::string faultActor = SingleText(actor);
    std::string faultDetail = detail ? detail->XML() : std::string{};
    if (message.empty())
        message = detail ? faultDetail : fault.XML();
    throw ERemotableException(std::move(message), std::move(faultCode), std::move(faultActor), std::move(faultDetail));
}

} // namespace soap
