#include "soap/http/MimeMultipart.h"

#include "soap/http/HTTPTexts.h"
#include "soap/base/Exceptions.h"
#include "soap/base/Format.h"

#include <string>

namespace soap {

std::string_view FirstMultipartBody(std::string_view body, std::string_view boundary)
{
    if (boundary.empty())
        return body;
    const std::string delimiter = "--" + std::string(boundary);
    // The first delimiter opens the body or a line of its own after a preamble.
    std::size_t pos = 0;
    if (!body.starts_with(delimiter)) {
        pos = body.find("\n" + delimiter);
        if (pos == std::string_view::npos)
            return body;
        ++pos;
    }
    // Skip the delimiter line, then the part headers up to the first empty line.
    for (bool delimiterLine = true;; delimiterLine = false) {
        const std::size_t lineEnd = body.find('\n', pos);
        if (lineEnd == std::string_view::npos)
            return body;
        const std::string_view line = body.substr(pos, lineEnd - pos);
        pos = lineEnd + 1;
        if (!delimiterLine && (line.empty() || line == "\r"))
            break;
    }
    std::size_t end = body.find("\n" + delimiter, pos);
    if (end == std::string_view::npos || body.find("\n" + delimiter + "--", end) == std::string_view::npos)
        throw ESOAPHTTPException(Format(texts::MultipartTruncated, {boundary}));
    if (end > pos && body[end - 1] == '\r')
        --end;
    return body.substr(pos, end - pos);
}

} // namespace soap
