// TXMLText: the XML text of nodes of a message, written from the reader's
// events: an element with its attributes (namespace declarations first, as
// written, values in double quotes) and its whole content, an element
// without any child node as an empty-element tag, a text escaped (one text
// node for the characters between two other nodes), a CDATA section,
// comment or processing instruction with its delimiters. Declarations made
// on ancestors are not repeated. This is "the XML text" of an element that
// a fault's message, a text with markup and the missing return element's
// error show.
#pragma once

#include "soap/xml/SOAPNode.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace soap {

class TXMLText {
public:
    // Appends to `out`, which must outlive this writer.
    explicit TXMLText(std::string& out) : FOut(out) {}

    void Start(const TSOAPName& name, std::span<const TSOAPAttribute> attributes);
    void End();
    // Characters of a text node (the node goes on until another node starts).
    void Characters(std::string_view text);
    void CData(std::string_view value);
    void Comment(std::string_view value);
    void ProcessingInstruction(const TSOAPName& target, std::string_view value);
    // The elements started and not yet ended.
    std::size_t Open() const noexcept { return FOpen.size(); }
    // Writes the text node still gathering, if any.
    void Flush();
    // Forgets the elements open and the text gathering, to write anew.
    void Reset()
    {
        FText.clear();
        FStartTagOpen = false;
        FOpen.clear();
    }

private:
    void CloseStartTag();

    std::string& FOut;
    std::string FText;
    bool FStartTagOpen = false;
    std::vector<std::string_view> FOpen;
};

} // namespace soap

namespace soap {

class TRecordings;

// Appends the XML text of the recorded element that starts at `at` in
// `bytes`, a recording of `recordings`.
void AppendRecordedXML(std::string& out, const TRecordings& recordings, std::string_view bytes, std::uint32_t at);

} // namespace soap
