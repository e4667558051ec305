// The texts of `torvexa load`, each written once.
#pragma once

namespace tools::texts {

inline constexpr char MultiNotStarted[] = "libcurl's multi interface could not be started";
inline constexpr char CallLimit[] = "the run stopped at the limit of %d calls recorded";
inline constexpr char Interrupted[] = "interrupted: the summary covers the calls ended before the stop";
inline constexpr char NoBound[] = "load needs -d DURATION or -n COUNT";
inline constexpr char BothBounds[] = "-d and -n exclude each other";
inline constexpr char BadDuration[] =
    "option -d needs a duration from 1 ms to 24 h (a number with ms, s, m or h; seconds without), not \"%s\"";
inline constexpr char BadRate[] = "option --rate needs calls per second from 0.001 to 1000000, not \"%s\"";
inline constexpr char RateTooHigh[] =
    "--rate %s with -d %s makes more calls than the limit of %d calls recorded";
inline constexpr char TooFewFiles[] =
    "-c %d needs %d open files, and this process may have %d (ulimit -n): a call without one would fail at once";
inline constexpr char TextsNotKept[] = "(texts past the %d bytes of distinct texts a run keeps)";
inline constexpr char OneOperand[] = "load needs \"servicetest\" or one job file";

} // namespace tools::texts
