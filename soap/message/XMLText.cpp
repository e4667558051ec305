/*
 * Writes XML text step by step from a stream of node events, appending to a string the caller
 * owns. A start tag is left unclosed until the next event shows whether the element has content,
 * and characters are gathered until another node begins, so that adjacent runs are escaped as one
 * text. At most one of these two is pending at a time, because gathering characters closes the
 * start tag first. AppendRecordedXML replays one recorded element through the writer.
 */
#include "soap/message/XMLText.h"

#include "soap/base/XmlEscape.h"

namespace soap {

// An element's start tag is closed by what follows it: ">" before its first
// child node, "/>" when it ends without one.
void TXMLText::CloseStartTag()
{
    if (FStartTagOpen) {
        FOut += '>';
        FStartTagOpen = false;
    }
}

void TXMLText::Flush()
{
    if (FText.empty())
        return;
    AppendEscapedText(FOut, FText);
    FText.clear();
}

void TXMLText::Start(const TSOAPName& name, std::span<const TSOAPAttribute> attributes)
{
    Flush();
    CloseStartTag();
    FOut += '<';
    FOut += name.QualifiedName;
    for (const TSOAPAttribute& a : attributes) {
        FOut += ' ';
        FOut += a.Name->QualifiedName;
        FOut += "=\"";
        AppendEscapedAttribute(FOut, a.Value);
        FOut += '"';
    }
    FStartTagOpen = true;
    // Only a view is kept, so the name's characters must stay alive until the matching End.
    FOpen.push_back(name.QualifiedName);
}

void TXMLText::End()
{
    Flush();
    if (FStartTagOpen) {
        FOut += "/>";
        FStartTagOpen = false;
    } else {
        FOut += "</";
        FOut += FOpen.back();
        FOut += '>';
    }
    FOpen.pop_back();
}

void TXMLText::Characters(std::string_view text)
{
    // Returning before CloseStartTag lets an element whose only text is empty still end as an
    // empty-element tag.
    if (text.empty())
        return;
    CloseStartTag();
    FText += text;
}

void TXMLText::CData(std::string_view value)
{
    Flush();
    CloseStartTag();
    FOut += "<![CDATA[";
    FOut += value;
    FOut += "]]>";
}

void TXMLText::Comment(std::string_view value)
{
    Flush();
    CloseStartTag();
    FOut += "<!--";
    FOut += value;
    FOut += "-->";
}

void TXMLText::ProcessingInstruction(const TSOAPName& target, std::string_view value)
{
    Flush();
    CloseStartTag();
    FOut += "<?";
    FOut += target.QualifiedName;
    if (!value.empty()) {
        FOut += ' ';
        FOut += value;
    }
    FOut += "?>";
}

} // namespace soap

#include "soap/message/Recording.h"

namespace soap {

void AppendRecordedXML(std::string& out, const TRecordings& recordings, std::string_view bytes, std::uint32_t at)
{
    TXMLText xml(out);
    TRecordReader reader(recordings, bytes, at);
    // Open() is zero until the first node is read, so the test comes last; the node at `at` must
    // be an element, whose End brings the count back to zero.
    do {
        const TRecordedNode node = reader.Next();
        switch (node.Kind) {
        case TRecordedKind::Element:
            xml.Start(*node.Name, node.Attributes);
            break;
        case TRecordedKind::End:
            xml.End();
            break;
        case TRecordedKind::Text:
            xml.Characters(node.Value);
            break;
        case TRecordedKind::CData:
            xml.CData(node.Value);
            break;
        case TRecordedKind::Comment:
            xml.Comment(node.Value);
            break;
        case TRecordedKind::ProcessingInstruction:
            xml.ProcessingInstruction(*node.Name, node.Value);
            break;
        }
    } while (xml.Open() > 0);
}

} // namespace soap
