#include "tools/load/LoadReport.h"

#include "soap/base/PrintableText.h"
#include "soap/base/XmlEscape.h"
#include "tools/cli/JsonValue.h"
#include "tools/load/LoadTexts.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace tools {

namespace {

// One table serves both outputs, so the summary and the JSON have the same quantiles in the same
// order; only the spelling differs, as in "p99.9" and "p999".
struct TQuantile {
    const char* Name;     // in the summary
    const char* JsonName; // in --json
    double Q;
};
constexpr TQuantile Quantiles[] = {{"min", "min", 0.0},   {"p50", "p50", 0.5},     {"p90", "p90", 0.9},
                                   {"p99", "p99", 0.99},  {"p99.9", "p999", 0.999}, {"max", "max", 1.0}};

double Ms(std::int64_t ns) { return static_cast<double>(ns) / 1e6; }

// snprintf cuts the text at 63 characters, so a very large value loses its end but does not
// overrun the buffer.
std::string Fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A run of zero seconds gives 0 and no division by zero, which would put inf or NaN in the output.
double PerSecond(const TLoadResult& result)
{
    return result.Seconds > 0 ? static_cast<double>(result.Calls) / result.Seconds : 0;
}

double CpuPerCall(const TLoadResult& result)
{
    return result.Calls > 0 ? result.CpuSeconds / static_cast<double>(result.Calls) : 0;
}

// The entries of `counts`, the most frequent first (equal counts by text).
template <class Key>
std::vector<std::pair<Key, std::uint64_t>> ByCount(const std::map<Key, std::uint64_t>& counts)
{
    // The map delivers its entries in key order and the stable sort keeps that order among equal
    // counts, so the output is repeatable. Counts of 5 for "00", 9 for "12" and 5 for "31" come
    // out as "12", "00", "31".
    std::vector<std::pair<Key, std::uint64_t>> out(counts.begin(), counts.end());
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

// The texts of one kind as the reports show them: the LoadTopTexts most
// frequent with their counts, and how many other texts there are and how
// many calls they had.
struct TTopTexts {
    std::vector<std::pair<std::string, std::uint64_t>> Top;
    std::size_t OtherTexts = 0;
    std::uint64_t OtherCalls = 0;
};

TTopTexts TopTexts(const std::map<std::string, std::uint64_t>& counts)
{
    TTopTexts texts;
    texts.Top = ByCount(counts);
    if (texts.Top.size() > LoadTopTexts) {
        texts.OtherTexts = texts.Top.size() - LoadTopTexts;
        for (std::size_t i = LoadTopTexts; i < texts.Top.size(); ++i)
            texts.OtherCalls += texts.Top[i].second;
        texts.Top.resize(LoadTopTexts);
    }
    return texts;
}

// Changes the caller's result: afterwards the position of a latency no longer tells when its call
// ended. Sorting again is harmless, so both reports may be made from one result.
void SortLatencies(TLoadResult& result)
{
    std::sort(result.Latencies.begin(), result.Latencies.end());
    std::sort(result.SendLatencies.begin(), result.SendLatencies.end());
}

// `sorted` must be in ascending order and not empty, since front() is undefined on an empty
// vector; LoadSummary tests for calls and for send latencies before it gets here.
std::string LatencyLine(const char* heading, const std::vector<std::int64_t>& sorted)
{
    std::string line = heading;
    for (const TQuantile& q : Quantiles)
        line += std::string("  ") + q.Name + " " + Fixed(Ms(q.Q == 0 ? sorted.front() : Quantile(sorted, q.Q)), 3);
    return line + '\n';
}

nlohmann::ordered_json LatencyJson(const std::vector<std::int64_t>& sorted)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // An empty vector gives 0 for each quantile, so a reader finds the same keys even when no call
    // ended.
    for (const TQuantile& q : Quantiles)
        out[q.JsonName] = sorted.empty() ? 0.0 : Ms(q.Q == 0 ? sorted.front() : Quantile(sorted, q.Q));
    return out;
}

} // namespace

std::string LoadSummary(TLoadResult& result)
{
    SortLatencies(result);
    std::string out;
    if (result.Interrupted)
        out += std::string(texts::Interrupted) + '\n';
    if (!result.LimitReached.empty())
        out += result.LimitReached + '\n';
    out += "calls: " + std::to_string(result.Calls) + " in " + Fixed(result.Seconds, 2) + " s, " +
           Fixed(PerSecond(result), 1) + " calls/s\n";
    out += "outcomes:\n";
    const auto row = [&](const std::string& what, std::uint64_t count) {
        std::string line = "  " + what;
        line.resize(std::max<std::size_t>(line.size() + 1, 52), ' ');
        out += line + std::to_string(count) + '\n';
    };
    for (const auto& [code, count] : ByCount(result.Codes))
        row("code " + soap::JsonStringLiteral(code), count);
    const auto texts = [&](const char* kind, const std::map<std::string, std::uint64_t>& counts) {
        const TTopTexts top = TopTexts(counts);
        for (const auto& [text, count] : top.Top)
            row(kind + soap::JsonStringLiteral(text), count);
        if (top.OtherTexts > 0)
            row(kind + std::string("(") + std::to_string(top.OtherTexts) + " other texts)", top.OtherCalls);
    };
    texts("fault ", result.Faults);
    for (const auto& [status, count] : ByCount(result.HTTPStatuses))
        row("HTTP " + std::to_string(status), count);
    texts("error ", result.Errors);
    if (result.Calls > 0) {
        out += LatencyLine(result.SendLatencies.empty() ? "latency (ms):" : "latency from due time (ms):",
                           result.Latencies);
        if (!result.SendLatencies.empty())
            out += LatencyLine("latency from send time (ms):", result.SendLatencies);
        out += "cpu per call: " + Fixed(CpuPerCall(result) * 1e6, 1) + " us\n";
    }
    return out;
}

std::string LoadJson(TLoadResult& result)
{
    SortLatencies(result);
    using Json = nlohmann::ordered_json;
    Json out;
    out["calls"] = result.Calls;
    out["seconds"] = result.Seconds;
    out["callsPerSecond"] = PerSecond(result);
    // A run a stop request ended covers only the calls ended before it.
    out["interrupted"] = result.Interrupted;
    // Each kind under a key of its own, so that no code or text the service
    // sends can stand for another kind; the texts past the ten most
    // frequent are counted beside them, so that the counts add up to calls.
    Json outcomes = Json::object();
    if (!result.Codes.empty()) {
        Json codes = Json::object();
        for (const auto& [code, count] : ByCount(result.Codes))
            codes[code] = count;
        outcomes["code"] = codes;
    }
    const auto top = [&](const std::map<std::string, std::uint64_t>& counts, const char* kind, const char* others) {
        if (counts.empty())
            return;
        const TTopTexts top = TopTexts(counts);
        Json texts = Json::object();
        for (const auto& [text, count] : top.Top)
            texts[text] = count;
        outcomes[kind] = texts;
        if (top.OtherTexts > 0)
            outcomes[others] = Json{{"texts", top.OtherTexts}, {"calls", top.OtherCalls}};
    };
    top(result.Faults, "fault", "otherFaults");
    if (!result.HTTPStatuses.empty()) {
        Json statuses = Json::object();
        for (const auto& [status, count] : ByCount(result.HTTPStatuses))
            statuses[std::to_string(status)] = count;
        outcomes["http"] = statuses;
    }
    top(result.Errors, "error", "otherErrors");
    out["outcomes"] = outcomes;
    out["latencyMs"] = LatencyJson(result.Latencies);
    if (!result.SendLatencies.empty())
        out["latencyFromSendMs"] = LatencyJson(result.SendLatencies);
    out["cpuSecondsPerCall"] = CpuPerCall(result);
    return JsonText(out);
}

std::string LoadStatusLine(const TLoadProgress& progress)
{
    // This is the average since the start of the run, not the rate of the last second.
    const double perSecond = progress.Seconds > 0 ? static_cast<double>(progress.Calls) / progress.Seconds : 0;
    return Fixed(progress.Seconds, 0) + " s  " + std::to_string(progress.Calls) + " calls  " + Fixed(perSecond, 1) +
           " calls/s  " + std::to_string(progress.Failures) + " failed  p50 " + Fixed(Ms(progress.P50), 3) +
           " ms  p99 " + Fixed(Ms(progress.P99), 3) + " ms";
}

namespace {

// A plot area of the picture: `values` (one per second) as lines against
// a y axis from 0 to a round top.
struct TSeries {
    const char* Name;
    const char* Colour;
    std::vector<double> Values;
};

// Finds the smallest of 1, 2, 2.5, 5 or 10 times a power of ten that is not below `max`. For 230
// the step is 100 and the result 250; for 37 the step is 10 and the result 50. Zero gives 1, so
// the result is positive and Plot can divide by it.
double RoundTop(double max)
{
    if (max <= 0)
        return 1;
    const double step = std::pow(10.0, std::floor(std::log10(max)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * step >= max)
            return m * step;
    // Reached only if rounding in log10 or pow makes the step slightly too small for `max`.
    return 10 * step;
}

// `text` is escaped here, but `extra` goes into the tag as it is: it must be finished attribute
// markup that begins with a blank.
void Text(std::string& svg, double x, double y, std::string_view text, const char* extra = "")
{
    svg += "<text x=\"" + Fixed(x, 1) + "\" y=\"" + Fixed(y, 1) + "\"" + extra + ">";
    soap::AppendEscapedText(svg, text);
    svg += "</text>\n";
}

void Plot(std::string& svg, double top, const char* heading, const char* unit, const std::vector<TSeries>& series,
          std::size_t seconds)
{
    constexpr double Left = 70, Width = 760, Height = 170;
    // The series share one axis, scaled to the largest value in any of them, so their lines can be
    // compared directly.
    double max = 0;
    for (const TSeries& s : series)
        for (double v : s.Values)
            max = std::max(max, v);
    const double yTop = RoundTop(max);
    Text(svg, Left, top - 8, heading, " font-weight=\"bold\"");
    svg += "<rect x=\"" + Fixed(Left, 1) + "\" y=\"" + Fixed(top, 1) + "\" width=\"" + Fixed(Width, 1) +
           "\" height=\"" + Fixed(Height, 1) + "\" fill=\"none\" stroke=\"#888\"/>\n";
    for (int i = 0; i <= 4; ++i) {
        // SVG's y grows downwards, so values are subtracted from the bottom edge of the frame.
        const double y = top + Height - Height * i / 4;
        svg += "<line x1=\"" + Fixed(Left, 1) + "\" y1=\"" + Fixed(y, 1) + "\" x2=\"" + Fixed(Left + Width, 1) +
               "\" y2=\"" + Fixed(y, 1) + "\" stroke=\"#ddd\"/>\n";
        const double tick = yTop * i / 4;
        // Uses as few decimals as the tick needs, up to two: with a top of 50 the ticks read 0,
        // 12.5, 25, 37.5 and 50.
        const int decimals = tick == std::floor(tick) ? 0 : tick * 10 == std::floor(tick * 10) ? 1 : 2;
        Text(svg, Left - 6, y + 4, Fixed(tick, decimals) + " " + unit, " text-anchor=\"end\"");
    }
    // The first point lies on the left edge and the last on the right, hence seconds - 1 gaps. A
    // single point has no gap, and 0 avoids the division by zero.
    const double xStep = seconds > 1 ? Width / static_cast<double>(seconds - 1) : 0;
    // Labels about ten points however long the run is: 95 seconds give a step of 9. Below ten
    // seconds the division yields 0, and without the minimum of 1 the loop would never end.
    for (std::size_t s = 0; s < seconds; s += std::max<std::size_t>(1, seconds / 10))
        Text(svg, Left + xStep * static_cast<double>(s), top + Height + 16, std::to_string(s + 1) + " s",
             " text-anchor=\"middle\"");
    double legendX = Left + Width - 10;
    // Goes backwards because the legend is laid out from the right edge, so the names still read
    // in the order of `series`. It also draws the first series last, on top of the others.
    for (auto it = series.rbegin(); it != series.rend(); ++it) {
        Text(svg, legendX, top + 16, it->Name, (std::string(" text-anchor=\"end\" fill=\"") + it->Colour + "\"").c_str());
        legendX -= 80;
        std::string points;
        for (std::size_t s = 0; s < it->Values.size(); ++s)
            points += Fixed(Left + xStep * static_cast<double>(s), 1) + "," +
                      Fixed(top + Height - Height * it->Values[s] / yTop, 1) + " ";
        svg += std::string("<polyline fill=\"none\" stroke=\"") + it->Colour + "\" stroke-width=\"2\" points=\"" +
               points + "\"/>\n";
        // A polyline of one point shows nothing, so a run with a single point gets a dot.
        if (it->Values.size() == 1)
            svg += "<circle cx=\"" + Fixed(Left, 1) + "\" cy=\"" +
                   Fixed(top + Height - Height * it->Values[0] / yTop, 1) + "\" r=\"3\" fill=\"" + it->Colour +
                   "\"/>\n";
    }
}

} // namespace

std::string LoadSvg(const TLoadResult& result, const std::string& title)
{
    // One point per whole second. The part of a second after the last whole
    // one (the calls still under way when a timed run stopped starting
    // calls) is a point of its own only when there is no whole second, or
    // when it lasted half a second or more; its calls/s is scaled to its length.
    std::vector<std::uint64_t> ended = result.EndedBySecond;
    // With 10.7 s and ten whole seconds the tail is 0.7 s. It becomes an eleventh point if calls
    // ended in it, and 70 calls there are drawn as 100 calls/s. A tail of 0.3 s gets no point,
    // though its calls still count in the subtitle and the outcomes.
    const double tail = result.Seconds - static_cast<double>(ended.size());
    const bool tailPoint = !ended.empty() && ended.back() < result.Calls && tail >= 0.5;
    if (ended.empty() || tailPoint)
        ended.push_back(result.Calls);
    const std::size_t seconds = ended.size();
    TSeries rate{"calls/s", "#1f77b4", {}}, failing{"not \"00\"/s", "#d62728", {}};
    TSeries p50{"p50", "#2ca02c", {}}, p99{"p99", "#d62728", {}};
    std::vector<std::uint64_t> failed = result.FailedBySecond;
    // The entries are running totals, so the added point takes the failures of the entire run.
    failed.resize(seconds, result.Failures());
    std::uint64_t from = 0, failedFrom = 0;
    for (std::size_t s = 0; s < seconds; ++s) {
        const std::uint64_t to = ended[s];
        const double length = s + 1 == seconds && (tailPoint || result.EndedBySecond.empty()) && tail > 0 && tail < 1
                                  ? tail
                                  : 1.0;
        rate.Values.push_back(static_cast<double>(to - from) / length);
        failing.Values.push_back(static_cast<double>(failed[s] - failedFrom) / length);
        failedFrom = failed[s];
        // `from` and `to` are running totals of ended calls and serve as positions in Latencies,
        // which must still be in the order of ending. The slice is copied because Quantile needs
        // it sorted and the result must stay as it is. A second without an ended call gives an
        // empty slice, and Quantile is called with that too.
        std::vector<std::int64_t> second(result.Latencies.begin() + static_cast<std::ptrdiff_t>(from),
                                         result.Latencies.begin() + static_cast<std::ptrdiff_t>(to));
        std::sort(second.begin(), second.end());
        p50.Values.push_back(Ms(Quantile(second, 0.5)));
        p99.Values.push_back(Ms(Quantile(second, 0.99)));
        from = to;
    }

    std::vector<std::pair<std::string, std::uint64_t>> outcomes;
    for (const auto& [code, count] : ByCount(result.Codes))
        outcomes.emplace_back("code " + soap::JsonStringLiteral(code), count);
    // The limit applies to the rows collected so far, codes included, and not to the faults alone.
    // With a limit of ten, 12 codes leave room for 18 faults; the errors below may fill the list
    // up to 40. Texts beyond that are left out without a remainder row.
    for (const auto& [text, count] : ByCount(result.Faults))
        if (outcomes.size() < 3 * LoadTopTexts)
            outcomes.emplace_back("fault " + soap::JsonStringLiteral(text), count);
    for (const auto& [status, count] : ByCount(result.HTTPStatuses))
        outcomes.emplace_back("HTTP " + std::to_string(status), count);
    for (const auto& [text, count] : ByCount(result.Errors))
        if (outcomes.size() < 4 * LoadTopTexts)
            outcomes.emplace_back("error " + soap::JsonStringLiteral(text), count);

    // The outcome rows start at y = 560 and take 22 units each, so three rows give a height of
    // 626. The start and the step are repeated below where the rows are drawn and must match.
    const double height = 560 + 22.0 * static_cast<double>(outcomes.size());
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"900\" height=\"" +
                      Fixed(height, 0) + "\" viewBox=\"0 0 900 " + Fixed(height, 0) +
                      "\" font-family=\"sans-serif\" font-size=\"12\">\n"
                      "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    Text(svg, 20, 24, title, " font-size=\"15\" font-weight=\"bold\"");
    Text(svg, 20, 42,
         std::to_string(result.Calls) + " calls in " + Fixed(result.Seconds, 2) + " s, " +
             Fixed(PerSecond(result), 1) + " calls/s, " + std::to_string(result.Failures()) + " not \"00\"");
    // Each frame is 170 high with its heading above and its second labels below, so the tops at 80
    // and 320 leave room for both before the outcomes begin.
    Plot(svg, 80, "Calls per second", "", {rate, failing}, seconds);
    Plot(svg, 320, "Latency of the calls ended in each second", "ms", {p50, p99}, seconds);
    double y = 560;
    Text(svg, 70, y - 8, "Outcomes", " font-weight=\"bold\"");
    // Starts at 1 so that the division below is defined whatever the counts are.
    std::uint64_t largest = 1;
    for (const auto& o : outcomes)
        largest = std::max(largest, o.second);
    for (const auto& [label, count] : outcomes) {
        const bool ok = label == "code \"00\"";
        // The largest count fills 400 units and the others are in proportion: next to 1000 calls,
        // 5 calls get 2 units. The bar is drawn at least 1 unit wide so that a rare outcome
        // remains visible.
        const double width = 400.0 * static_cast<double>(count) / static_cast<double>(largest);
        svg += "<rect x=\"360\" y=\"" + Fixed(y, 1) + "\" width=\"" + Fixed(std::max(width, 1.0), 1) +
               "\" height=\"16\" fill=\"" + (ok ? "#2ca02c" : "#d62728") + "\"/>\n";
        std::string shown = label;
        // Sizes are in bytes. The cut keeps 45 bytes less those CutUtf8Tail reports, so that it
        // does not split a multi-byte character, and the dots bring it to 48 at most. Text escapes
        // the label after the cut, so an escape sequence is not broken either.
        if (shown.size() > 48)
            shown = shown.substr(0, 45 - soap::CutUtf8Tail(std::string_view(shown).substr(0, 45))) + "...";
        Text(svg, 350, y + 12, shown, " text-anchor=\"end\"");
        Text(svg, 366 + width, y + 12, std::to_string(count));
        y += 22;
    }
    svg += "</svg>\n";
    return svg;
}

} // namespace tools
