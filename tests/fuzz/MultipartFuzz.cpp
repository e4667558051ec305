// libFuzzer target: any bytes as a multipart answer, its first line the
// boundary and the rest the body. The first part's body must lie inside the
// body, or the answer be refused with a SOAP layer's exception; anything else
// (a crash, a sanitizer report, another exception) is a finding.
#include "soap/base/Exceptions.h"
#include "soap/http/MimeMultipart.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = bytes.find('\n');
    if (lineEnd == std::string_view::npos)
        return 0;
    const std::string_view boundary = bytes.substr(0, lineEnd);
    const std::string_view body = bytes.substr(lineEnd + 1);
    try {
        const std::string_view first = soap::FirstMultipartBody(body, boundary);
        if (first.data() < body.data() || first.data() + first.size() > body.data() + body.size())
            std::abort();
    } catch (const soap::Exception&) {
    }
    return 0;
}
