/*
 * Checks the pairwise timing comparison from both ends: fixed vectors go through summarize and
 * spread to pin the arithmetic and the printed text, and logging callables go through run to
 * expose the calling order and the success flag.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/paired.h"

namespace {

TEST(Paired, SummaryOfPairs)
{
    // A pair's ratio is a / b. The first case gives 2/1, 3/6 and 10/4, so the median is 2.0. The
    // second gives 1, 0.5, 0.25 and 0.2, whose middle two average to 0.375.
    struct Case {
        const char* name;
        std::vector<double> a, b;
        double ratio, minRatio, maxRatio;
        int pairs;
        const char* spread;
    } cases[] = {
        // The ratio of the medians would be 3 / 4.
        {"median of the pairwise ratios", {2, 3, 10}, {1, 6, 4}, 2.0, 0.5, 2.5, 3,
         "(min 0.500, max 2.500, 3 pairs) noisy"},
        {"even count: mean of the middle two", {1, 1, 1, 1}, {1, 2, 4, 5}, 0.375, 0.2, 1.0, 4,
         "(min 0.200, max 1.000, 4 pairs) noisy"},
        {"spread within the limit", {1.0, 1.2, 1.1}, {1, 1, 1}, 1.1, 1.0, 1.2, 3, "(min 1.000, max 1.200, 3 pairs)"},
        {"a pair without a time for b is left out", {1, 2, 3}, {1, 0, 1}, 2.0, 1.0, 3.0, 2,
         "(min 1.000, max 3.000, 2 pairs) noisy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const paired::Result r = paired::summarize(c.a, c.b);
        EXPECT_DOUBLE_EQ(r.ratio, c.ratio);
        EXPECT_DOUBLE_EQ(r.minRatio, c.minRatio);
        EXPECT_DOUBLE_EQ(r.maxRatio, c.maxRatio);
        EXPECT_EQ(r.pairs, c.pairs);
        EXPECT_EQ(paired::spread(r), c.spread);
    }
}

TEST(Paired, RunsTheCallablesAlternately)
{
    std::vector<char> order;
    bool failB = false;
    const paired::Result r = paired::run(
        3, [&] { order.push_back('A'); return true; }, [&] { order.push_back('B'); return !failB; });
    EXPECT_EQ(std::string(order.begin(), order.end()), "ABABABAB") << "a warm-up of each, then 3 pairs";
    EXPECT_EQ(r.pairs, 3);
    EXPECT_TRUE(r.ok);
    // The first callable still succeeds here, so a single false from the second one must be enough
    // to clear ok.
    failB = true;
    EXPECT_FALSE(paired::run(1, [] { return true; }, [&] { return !failB; }).ok);
}

} // namespace
