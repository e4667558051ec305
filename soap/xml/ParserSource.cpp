#include "soap/xml/ParserSource.h"

#include "soap/base/Utf8Sequence.h"

#include <libxml/encoding.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <memory>

namespace soap {

namespace {

constexpr std::string_view Utf8BOM = "\xEF\xBB\xBF";
constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";

// The first characters of the line that starts at `line`, up to the line
// end; bytes that are no UTF-8 (the raw text of a document in another
// encoding) become U+FFFD so that the message stays valid text.
std::string FirstCharacters(std::string_view line)
{
    std::string out;
    std::size_t count = 0;
    for (std::size_t i = 0; i < line.size() && count < ParseErrorLineCharacters; ++count) {
        if (line[i] == '\n' || line[i] == '\r')
            break;
        const std::size_t n = ReadUtf8Sequence(line, i).Length;
        if (n == 0) {
            out += ReplacementCharacter;
            ++i;
        } else {
            out.append(line, i, n);
            i += n;
        }
    }
    return out;
}

struct XmlBufferDeleter {
    void operator()(xmlBufferPtr b) const noexcept { xmlBufferFree(b); }
};
using XmlBuffer = std::unique_ptr<xmlBuffer, XmlBufferDeleter>;

// `raw` converted from `encoding` to UTF-8 by a converter of its own, so the
// parser's converter is left alone; up to the first byte that cannot be
// converted.
std::string ConvertedText(const char* encoding, std::string_view raw)
{
    xmlCharEncodingHandlerPtr handler = encoding ? xmlFindCharEncodingHandler(encoding) : nullptr;
    if (!handler)
        return {};
    XmlBuffer in(xmlBufferCreateSize(raw.size() + 1));
    XmlBuffer out(xmlBufferCreate());
    std::string result;
    if (in && out &&
        xmlBufferAdd(in.get(), reinterpret_cast<const xmlChar*>(raw.data()), static_cast<int>(raw.size())) == 0) {
        xmlCharEncInFunc(handler, out.get(), in.get());
        result.assign(reinterpret_cast<const char*>(xmlBufferContent(out.get())),
                      static_cast<std::size_t>(xmlBufferLength(out.get())));
    }
    xmlCharEncCloseFunc(handler);
    return result;
}

// Line `line` (from 1) of `raw` converted from `encoding` to UTF-8.
std::string ConvertedLine(const char* encoding, std::string_view raw, int line)
{
    return LineOfText(ConvertedText(encoding, raw), line);
}

} // namespace

std::string LineOfText(std::string_view text, int line)
{
    if (text.starts_with(Utf8BOM))
        text.remove_prefix(Utf8BOM.size());
    for (int n = 1; n < line && !text.empty(); ++n) {
        const std::size_t end = text.find('\n');
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return FirstCharacters(text);
}

// A document that the parser reads without conversion is `raw` itself, and
// the parser's position maps onto it. Otherwise the converted text in the
// parser's buffer serves while it still holds the start of the line; the
// parser drops what it has read, so for a long line the raw bytes are
// converted once more.
std::string ParseErrorLine(xmlParserCtxtPtr ctxt, std::string_view raw, int line)
{
    const xmlParserInputPtr in = ctxt->input;
    if (!in || !in->base || !in->cur || !in->end || in->cur < in->base || in->cur > in->end)
        return {};
    std::string_view text(reinterpret_cast<const char*>(in->base), static_cast<std::size_t>(in->end - in->base));
    std::size_t pos = static_cast<std::size_t>(in->cur - in->base);
    const bool converted = in->buf && in->buf->encoder;
    if (!converted && in->consumed <= raw.size() && pos <= raw.size() - in->consumed) {
        text = raw;
        pos += in->consumed;
    }
    std::size_t start = pos;
    while (start > 0 && text[start - 1] != '\n')
        --start;
    if (converted && start == 0)
        return ConvertedLine(in->buf->encoder->name, raw, line);
    std::string_view source = text.substr(start);
    if (start == 0 && source.starts_with(Utf8BOM))
        source.remove_prefix(Utf8BOM.size());
    return FirstCharacters(source);
}

std::string_view SourceText(xmlParserCtxtPtr ctxt, std::string_view raw, std::string& converted)
{
    const xmlParserInputPtr in = ctxt->input;
    if (!in || !in->buf || !in->buf->encoder)
        return raw;
    converted = ConvertedText(in->buf->encoder->name, raw);
    return converted;
}

std::string RawParseErrorLine(xmlParserCtxtPtr ctxt, std::string_view raw, int line)
{
    const xmlParserInputPtr in = ctxt->input;
    if (in && in->buf && in->buf->encoder)
        return ConvertedLine(in->buf->encoder->name, raw, line);
    return LineOfText(raw, line);
}

} // namespace soap
