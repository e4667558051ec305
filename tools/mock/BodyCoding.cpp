#include "tools/mock/BodyCoding.h"

#include "soap/base/TextCompare.h"

#include <zlib.h>

#include <algorithm>
#include <new>

namespace tools {

namespace {

// Output is grown by this much at a time, so that a body that inflates
// hugely is stopped a step after the limit.
constexpr std::size_t InflateStep = 64 * 1024;

std::string_view Trimmed(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A zlib stream starts with a header whose two bytes, read as a number, are
// a multiple of 31 and name the deflate method.
bool HasZlibHeader(std::string_view coded)
{
    if (coded.size() < 2)
        return false;
    const unsigned cmf = static_cast<unsigned char>(coded[0]);
    const unsigned flg = static_cast<unsigned char>(coded[1]);
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0;
}

class TInflater {
public:
    explicit TInflater(int windowBits)
    {
        if (inflateInit2(&FStream, windowBits) != Z_OK)
            throw std::bad_alloc(); // zlib fails to start only for want of memory
    }
    ~TInflater() { inflateEnd(&FStream); }
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;

    z_stream* operator->() { return &FStream; }
    z_stream* get() { return &FStream; }

private:
    z_stream FStream{};
};

} // namespace

std::vector<std::string> CodingNames(std::string_view value)
{
    std::vector<std::string> names;
    while (!value.empty()) {
        const auto comma = value.find(',');
        const std::string_view element = value.substr(0, comma);
        const std::string_view name = Trimmed(element.substr(0, element.find(';')));
        if (!name.empty())
            names.emplace_back(name);
        if (comma == std::string_view::npos)
            break;
        value.remove_prefix(comma + 1);
    }
    return names;
}

std::optional<TBodyCoding> BodyCodingNamed(std::string_view name)
{
    if (soap::SameTextIgnoringCase(name, "gzip") || soap::SameTextIgnoringCase(name, "x-gzip"))
        return TBodyCoding::Gzip;
    if (soap::SameTextIgnoringCase(name, "deflate"))
        return TBodyCoding::Deflate;
    return std::nullopt;
}

std::string DecodeBody(std::string_view coded, TBodyCoding coding, std::size_t limit)
{
    if (coded.empty())
        throw EMalformedCodedBody("no data");
    const int windowBits = coding == TBodyCoding::Gzip ? 16 + MAX_WBITS : HasZlibHeader(coded) ? MAX_WBITS : -MAX_WBITS;
    TInflater inflater(windowBits);
    // A request body is at most a few MiB, within zlib's 32-bit counts.
    inflater->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(coded.data()));
    inflater->avail_in = static_cast<uInt>(coded.size());
    std::string out;
    for (;;) {
        const std::size_t had = out.size();
        const std::size_t room = std::min(InflateStep, limit + 1 - had);
        out.resize(had + room);
        inflater->next_out = reinterpret_cast<Bytef*>(out.data() + had);
        inflater->avail_out = static_cast<uInt>(room);
        const int status = inflate(inflater.get(), Z_NO_FLUSH);
        out.resize(had + room - inflater->avail_out);
        if (out.size() > limit)
            throw EDecodedBodyTooLarge("more than " + std::to_string(limit) + " bytes decoded");
        if (status == Z_STREAM_END) {
            if (inflater->avail_in == 0)
                return out;
            // RFC 1952 allows members one after another; what follows a
            // zlib or bare deflate stream is not part of it.
            if (coding != TBodyCoding::Gzip)
                throw EMalformedCodedBody("bytes after the end of the compressed data");
            inflateReset(inflater.get());
            continue;
        }
        if (status == Z_BUF_ERROR && inflater->avail_in == 0)
            throw EMalformedCodedBody("the compressed data is cut short");
        if (status != Z_OK)
            throw EMalformedCodedBody(inflater->msg ? inflater->msg : "corrupt compressed data");
    }
}

} // namespace tools
