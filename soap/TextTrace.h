// TTextTrace: the transport's trace written as readable text.
#pragma once

#include "soap/HTTPTrace.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace soap {

// A trace written as text to a stream, one line per head line or note and
// body line: "* " notes, "> " sent, "< " received. Control characters of
// bodies and notes are shown escaped (\r, \t, \x1b ...); line breaks of a
// body start a new trace line. Each body is shown up to MaxBodyBytes bytes
// and closed with a note of its full size when cut; 0 shows no body bytes.
class TTextTrace final : public THTTPTrace {
public:
    static constexpr std::uint64_t DefaultMaxBodyBytes = 64 * 1024;

    // Writes to `out` (not owned; must outlive the trace).
    explicit TTextTrace(std::ostream& out, std::uint64_t maxBodyBytes = DefaultMaxBodyBytes);
    ~TTextTrace() override;

    void Record(THTTPTraceKind kind, std::string_view data) override;
    void EndOfRequest() override;

private:
    void CloseBody();
    void WriteLines(char mark, std::string_view text, bool escapeBreaks);

    std::ostream& FOut;
    std::uint64_t FMaxBodyBytes;
    // The body being shown: its kind, bytes seen and shown, and whether a
    // line of it is open.
    THTTPTraceKind FBodyKind = THTTPTraceKind::Note;
    std::uint64_t FBodySeen = 0;
    bool FInBody = false;
    bool FLineOpen = false;
};

// `text` with control characters (below 0x20 and 0x7f) written as escapes
// (\n, \r, \t, else \xNN); other bytes unchanged.
std::string EscapedControls(std::string_view text);

} // namespace soap
