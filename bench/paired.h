#pragma once
// Paired timing of two callables: A B A B ... for a number of pairs after one
// warm-up call of each, and the median of the pairwise ratios A/B with its
// minimum and maximum.  Whatever the machine does during one pair moves that
// pair's ratio only, not a whole side of the comparison.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace paired {

// A max/min spread of the ratios above this marks a measurement as noisy.
constexpr double kNoisySpread = 1.25;

struct Result {
    int pairs = 0;
    double ratio = 0;  // median of the pairwise ratios A/B
    double minRatio = 0;
    double maxRatio = 0;
    double medianA = 0;  // seconds
    double medianB = 0;
    bool ok = true;  // every call succeeded

    bool noisy() const { return !(minRatio > 0) || maxRatio / minRatio > kNoisySpread; }
};

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The result of the times of A and B, pair by pair.
inline Result summarize(const std::vector<double>& a, const std::vector<double>& b)
{
    Result r;
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (b[i] > 0)
            ratios.push_back(a[i] / b[i]);
    r.pairs = static_cast<int>(ratios.size());
    if (ratios.empty())
        return r;
    r.ratio = median(ratios);
    r.minRatio = *std::min_element(ratios.begin(), ratios.end());
    r.maxRatio = *std::max_element(ratios.begin(), ratios.end());
    r.medianA = median(a);
    r.medianB = median(b);
    return r;
}

// Wall time, or the CPU time of the calling thread: for work that runs in
// that thread only, the latter leaves out the time other processes take.
enum class Clock { Wall, ThreadCpu };

inline double now(Clock clock)
{
    if (clock == Clock::ThreadCpu) {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds one call of f takes; ok cleared when it returns false.
template <class F>
double timeOne(F& f, bool& ok, Clock clock)
{
    const double start = now(clock);
    const bool good = f();
    const double elapsed = now(clock) - start;
    ok = ok && good;
    return elapsed;
}

// a and b return true on success.
template <class A, class B>
Result run(int pairs, A&& a, B&& b, Clock clock = Clock::Wall)
{
    bool ok = true;
    timeOne(a, ok, clock);
    timeOne(b, ok, clock);
    std::vector<double> ta, tb;
    for (int i = 0; i < pairs; ++i) {
        ta.push_back(timeOne(a, ok, clock));
        tb.push_back(timeOne(b, ok, clock));
    }
    Result r = summarize(ta, tb);
    r.ok = ok;
    return r;
}

// "(min 0.998, max 1.031, 9 pairs)", with " noisy" after it when the spread
// is too wide to trust the median.
inline std::string spread(const Result& r)
{
    char text[96];
    std::snprintf(text, sizeof text, "(min %.3f, max %.3f, %d pairs)%s", r.minRatio, r.maxRatio, r.pairs,
                  r.noisy() ? " noisy" : "");
    return text;
}

} // namespace paired
