// TTextTrace: the transport's trace written as readable text.
#pragma once

#include "soap/http/HTTPTrace.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace soap {

// A trace written as text to a stream, one line per head line or note and
// body line: "* " notes, "> " sent, "< " received. Every line is escaped as
// PrintableText escapes console text (control characters, C1 controls, line
// separators, bidirectional controls, bytes that are no UTF-8); line breaks
// of a body start a new trace line. Each body is shown up to MaxBodyBytes
// bytes, never cut inside a UTF-8 sequence (a sequence the cut would split is
// left out), and closed with a note of the bytes shown and its full size
// when cut; 0 shows no body bytes.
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
    void WriteLines(THTTPTraceKind kind, std::string_view text);
    void WriteBodyText(std::string_view text);

    std::ostream& FOut;
    std::uint64_t FMaxBodyBytes;
    // The body being shown: its kind, bytes seen and taken for showing (at
    // most FMaxBodyBytes), the start of a UTF-8 sequence held back until its
    // next bytes come, and whether a line of it is open.
    THTTPTraceKind FBodyKind = THTTPTraceKind::Note;
    std::uint64_t FBodySeen = 0;
    std::uint64_t FBodyTaken = 0;
    std::string FHeld;
    bool FInBody = false;
    bool FLineOpen = false;
};

} // namespace soap
