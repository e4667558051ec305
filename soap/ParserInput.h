// How libxml2's parser is given a document held in memory: a few kilobytes
// at a time, as it reads them, rather than as a copy of the whole document
// first (what libxml2's memory parser makes): less memory touched, and the
// bytes copied stay in the cache.
#pragma once

#include <libxml/parser.h>

#include <string_view>

namespace soap {

// The bytes not yet handed to the parser.
struct TChunkReader {
    std::string_view Rest;

    // Copies up to `size` of the next bytes to `out`; the number copied, 0
    // at the end.
    static int Read(void* context, char* out, int size) noexcept;
};

// A parser context that reads its document from `reader`, which must outlive
// it. nullptr when out of memory.
xmlParserCtxtPtr ChunkedParserCtxt(TChunkReader& reader);

} // namespace soap
