// The figures of a run as printed: exact percentiles by the nearest rank,
// the ten most frequent texts, outcomes without calls left out.
// CTest label: unit
#include "tools/load/LoadReport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Checks the figures a load run prints, from quantiles up to the JSON report and the text summary.
// A TLoadResult is filled by hand, partly through ManyErrorTexts, and given to tools::LoadJson or
// tools::LoadSummary, and the output is compared by parsing it or searching its text. Calls has to
// equal the sum of the outcome counts and Latencies has one entry per call, so the tests derive
// both from the outcomes they put in.
TEST(LoadReport, QuantileIsTheNearestRankOfEveryValue)
{
    struct Case {
        std::vector<std::int64_t> Sorted;
        double Q;
        std::int64_t Expected;
    };
    // The rank is Q times the number of values, rounded up. With four values 0.5 gives rank 2, and
    // 0.51 gives 2.04 and so rank 3. An empty set yields 0.
    const Case cases[] = {
        {{}, 0.5, 0},
        {{7}, 0.999, 7},
        {{1, 2, 3, 4}, 0.5, 2},
        {{1, 2, 3, 4}, 0.51, 3},
        {{1, 2, 3, 4}, 1.0, 4},
        // 1000 values: p99.9 is the 999th, not an interpolation.
        {[] {
             std::vector<std::int64_t> v(1000);
             // The value at rank r is r * 10, so rank 999 holds 9990 and rank 1000 holds 10000.
             for (std::size_t i = 0; i < v.size(); ++i)
                 v[i] = static_cast<std::int64_t>(i + 1) * 10;
             return v;
         }(),
         0.999, 9990},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Sorted.size()) + " values, q " + std::to_string(c.Q));
        EXPECT_EQ(tools::Quantile(c.Sorted, c.Q), c.Expected);
    }
}

tools::TLoadResult ManyErrorTexts()
{
    tools::TLoadResult result;
    result.Codes["00"] = 5;
    // Counts fall from 100 to 89, all different, so the ten most frequent are "error 0" to "error
    // 9" without a tie. "error 10" (90) and "error 11" (89) are left over.
    for (int i = 0; i < 12; ++i)
        result.Errors["error " + std::to_string(i)] = static_cast<std::uint64_t>(100 - i);
    result.Calls = 5;
    for (const auto& [text, count] : result.Errors)
        result.Calls += count;
    result.Seconds = 2;
    result.Latencies.assign(result.Calls, 1'000'000);
    // The slowest call stands first, so the list is not in order and the maximum of 3.0 ms cannot
    // be had by reading the last entry.
    result.Latencies.front() = 3'000'000;
    return result;
}

TEST(LoadReport, JsonKeepsCodesApartFromTheOtherKindsWhateverTheyAreNamed)
{
    tools::TLoadResult result;
    // The codes bear the names of the other outcome kinds, so a report that put codes and kinds
    // under the same keys would mix them up.
    for (const char* code : {"fault", "http", "error"})
        result.Codes[code] = 1;
    result.Faults["boom"] = 2;
    result.HTTPStatuses[503] = 2;
    // Three codes called once, two faults and two HTTP statuses: 3 + 2 + 2.
    result.Calls = 7;
    result.Seconds = 1;
    result.Latencies.assign(result.Calls, 1'000'000);
    const json out = json::parse(tools::LoadJson(result));
    EXPECT_EQ(out["outcomes"], json({{"code", {{"error", 1}, {"fault", 1}, {"http", 1}}},
                                     {"fault", {{"boom", 2}}},
                                     {"http", {{"503", 2}}}}));
    EXPECT_EQ(out["interrupted"], false);
    result.Interrupted = true;
    EXPECT_EQ(json::parse(tools::LoadJson(result))["interrupted"], true);
}

TEST(LoadReport, JsonKeepsTheTenMostFrequentTextsCountsTheRestAndLeavesOutOutcomesWithoutCalls)
{
    tools::TLoadResult result = ManyErrorTexts();
    const json out = json::parse(tools::LoadJson(result));
    EXPECT_EQ(out["calls"], result.Calls);
    EXPECT_FALSE(out["outcomes"].contains("fault"));
    EXPECT_FALSE(out["outcomes"].contains("http"));
    EXPECT_EQ(out["outcomes"]["code"], json({{"00", 5}}));
    ASSERT_EQ(out["outcomes"]["error"].size(), 10u);
    EXPECT_EQ(out["outcomes"]["error"]["error 0"], 100);
    EXPECT_EQ(out["outcomes"]["error"]["error 9"], 91);
    EXPECT_FALSE(out["outcomes"]["error"].contains("error 10"));
    // The two others, counted beside the ten.
    EXPECT_EQ(out["outcomes"]["otherErrors"], json({{"texts", 2}, {"calls", 90 + 89}}));
    EXPECT_FALSE(out["outcomes"].contains("otherFaults"));
    EXPECT_EQ(out["latencyMs"]["min"], 1.0);
    EXPECT_EQ(out["latencyMs"]["max"], 3.0);
    // Only Latencies was filled in this result, so the second set of figures has to stay out
    // altogether.
    EXPECT_FALSE(out.contains("latencyFromSendMs"));
}

TEST(LoadReport, SummarySumsTheTextsBeyondTheTenOnOneLine)
{
    tools::TLoadResult result = ManyErrorTexts();
    const std::string summary = tools::LoadSummary(result);
    EXPECT_NE(summary.find("  error \"error 9\""), std::string::npos) << summary;
    EXPECT_EQ(summary.find("  error \"error 10\""), std::string::npos) << summary;
    // 90 + 89 calls of the two texts beyond the ten.
    EXPECT_NE(summary.find("  error (2 other texts)"), std::string::npos) << summary;
    // The sum has to end its line, which the newline in the search text checks.
    EXPECT_NE(summary.find(" 179\n"), std::string::npos) << summary;
}

} // namespace
