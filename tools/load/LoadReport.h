// What `torvexa load` prints at the end of a run: the summary lines, the
// one JSON object of --json, and the SVG picture of --report.
#pragma once

#include "tools/load/LoadRun.h"

#include <string>

namespace tools {

// How many texts the fault and error tables show, the most frequent first.
inline constexpr std::size_t LoadTopTexts = 10;

// The summary lines: calls, calls/s, the outcome table, the latencies
// (min/p50/p90/p99/p99.9/max, exact), the processor time per call. Sorts the
// result's latencies.
std::string LoadSummary(TLoadResult& result);

// The JSON object of --json (an outcome without calls left out). Sorts the
// result's latencies.
std::string LoadJson(TLoadResult& result);

// The status line for a terminal: elapsed, calls, calls/s, failures, p50 and
// p99 so far; without line end.
std::string LoadStatusLine(const TLoadProgress& progress);

// A standalone SVG document (no script): calls per second and p50/p99
// latency per second of the run, and the outcome counts. `title` is shown
// at its top. Reads the latencies in the order the calls ended: call it
// before LoadSummary or LoadJson sort them.
std::string LoadSvg(const TLoadResult& result, const std::string& title);

} // namespace tools
