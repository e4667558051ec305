/*
 * Turns a recorded Fault element into an ERemotableException in two passes. The first walks the
 * direct children and keeps only the positions of the four known ones; the second replays each
 * position with a reader of its own, giving plain text for code, string and actor and XML for
 * detail. The fault is thrown only after these texts are read, so a malformed child surfaces as
 * EXMLDocError instead.
 */
#include "soap/message/SOAPFault.h"

#include "soap/base/Exceptions.h"
#include "soap/base/Format.h"
#include "soap/base/TextCompare.h"
#include "soap/message/MessageTexts.h"
#include "soap/message/Recording.h"
#include "soap/message/XMLText.h"

#include <optional>
#include <string>

namespace soap {

namespace {

// The text of the recorded element at `at`: "" without content, the value of
// its single text or CDATA node (the characters between two other nodes are
// one text node).
std::string SingleText(const TRecordings& recordings, std::string_view bytes, std::optional<std::uint32_t> at)
{
    if (!at)
        return {};
    TRecordReader reader(recordings, bytes, *at);
    const TRecordedNode element = reader.Next();
    std::string text;
    int nodes = 0;
    bool inText = false;
    for (TRecordedNode node = reader.Next(); node.Kind != TRecordedKind::End; node = reader.Next()) {
        // Only a text directly after another text continues the same node; text, CDATA, text would
        // be three nodes and is refused at the second.
        const bool continued = node.Kind == TRecordedKind::Text && inText;
        inText = node.Kind == TRecordedKind::Text;
        if (continued) {
            text += node.Value;
            continue;
        }
        // A comment or child element is refused even when it is the first node.
        if (++nodes > 1 || (node.Kind != TRecordedKind::Text && node.Kind != TRecordedKind::CData))
            throw EXMLDocError(Format(texts::NotSingleTextNode, {element.Name->QualifiedName}));
        text = node.Value;
    }
    return text;
}

} // namespace

bool IsFault(std::string_view localName) noexcept { return localName == "Fault"; }

void RaiseFault(const TRecordings& recordings, std::string_view bytes, std::uint32_t at)
{
    std::optional<std::uint32_t> code, string, actor, detail;
    TRecordReader reader(recordings, bytes, at);
    const TRecordedNode fault = reader.Next();
    for (TRecordedNode child = reader.Next(); child.Kind != TRecordedKind::End; child = reader.Next()) {
        if (child.Kind != TRecordedKind::Element)
            continue;
        const std::string_view name = child.Name->LocalName;
        if (SameTextIgnoringCase(name, "faultcode"))
            code = child.Begin;
        else if (SameTextIgnoringCase(name, "faultstring"))
            string = child.Begin;
        else if (SameTextIgnoringCase(name, "faultactor"))
            actor = child.Begin;
        else if (SameTextIgnoringCase(name, "detail"))
            detail = child.Begin;
        // Jumps past the child's own content, so that a faultcode nested inside detail is not
        // taken for a child of the Fault.
        reader.MoveTo(child.After);
    }
    std::string faultCode = SingleText(recordings, bytes, code);
    std::string message = SingleText(recordings, bytes, string);
    std::string faultActor = SingleText(recordings, bytes, actor);
    std::string faultDetail;
    if (detail)
        AppendRecordedXML(faultDetail, recordings, bytes, *detail);
    if (message.empty()) {
        // A copy, since the exception carries the detail separately as well.
        if (detail)
            message = faultDetail;
        else
            AppendRecordedXML(message, recordings, bytes, fault.Begin);
    }
    throw ERemotableException(std::move(message), std::move(faultCode), std::move(faultActor), std::move(faultDetail));
}

} // namespace soap
