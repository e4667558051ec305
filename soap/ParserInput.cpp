#include "soap/ParserInput.h"

#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstring>

namespace soap {

int TChunkReader::Read(void* context, char* out, int size) noexcept
{
    TChunkReader& reader = *static_cast<TChunkReader*>(context);
    const std::size_t count = std::min(reader.Rest.size(), static_cast<std::size_t>(std::max(size, 0)));
    std::memcpy(out, reader.Rest.data(), count);
    reader.Rest.remove_prefix(count);
    return static_cast<int>(count);
}

xmlParserCtxtPtr ChunkedParserCtxt(TChunkReader& reader)
{
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt)
        return nullptr;
    xmlParserInputBufferPtr buffer =
        xmlParserInputBufferCreateIO(&TChunkReader::Read, nullptr, &reader, XML_CHAR_ENCODING_NONE);
    if (!buffer) {
        xmlFreeParserCtxt(ctxt);
        return nullptr;
    }
    xmlParserInputPtr input = xmlNewIOInputStream(ctxt, buffer, XML_CHAR_ENCODING_NONE);
    if (!input) {
        xmlFreeParserInputBuffer(buffer);
        xmlFreeParserCtxt(ctxt);
        return nullptr;
    }
    inputPush(ctxt, input);
    return ctxt;
}

} // namespace soap
