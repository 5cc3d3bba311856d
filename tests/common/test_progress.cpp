/*
 * Feeds step sizes and programmer answers to the progress functions and checks which percents
 * reach the ReportProgress hook. The calls share two values: a position that progressRange
 * restarts and ouprc advances, and a mark holding the last percent shown, at or below which
 * nothing is reported. ouprcs adds its share of a request on top of the position without moving
 * it, and progressReset drops the mark but keeps the position. ProgressRecorder takes over the
 * hooks for a test, and a pending abort request or the hook's answer can stop a call.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/hooks.h"
#include "common/messages.h"
#include "tests/support/trace_capture.h"

namespace {

// Records the percents shown and answers with a settable result.
class ProgressRecorder {
public:
    // The hooks capture this and read answer and deviceSize when called, so a test can change them
    // between steps. The destructor has to clear the hooks before the object goes, and copying is
    // barred because the hooks would still point at the first object.
    ProgressRecorder()
    {
        hooks().ReportProgress = [this](int percent) {
            shown.push_back(percent);
            return answer;
        };
        hooks().abortExchange = [this] { ++aborts; };
        hooks().deviceSize = [this] { return deviceSize; };
    }
    ~ProgressRecorder() { resetHooks(); }
    ProgressRecorder(const ProgressRecorder&) = delete;
    ProgressRecorder& operator=(const ProgressRecorder&) = delete;

    std::vector<int> shown;
    int answer = 0;
    int aborts = 0;
    uint32_t deviceSize = 0;
};

using Percents = std::vector<int>;

TEST(Progress, OuprcReportsOnlyRises)
{
    ProgressRecorder rec;
    progressRange(1000, 2000);
    // The range spans 1000, so the running sums 5, 10, 13, 20, 20, 500, 501 and 1000 give 0, 1, 1,
    // 2, 2, 50, 50 and 100 percent; only the rises are shown.
    for (long long step : {5, 5, 3, 7, 0, 480, 1, 499})
        EXPECT_EQ(ouprc(step), 0);
    EXPECT_EQ(rec.shown, (Percents{1, 2, 50, 100}));

    // A new operation that does not reset reports nothing below the old mark.
    rec.shown.clear();
    progressRange(0, 100);
    ouprc(60);
    EXPECT_EQ(rec.shown, Percents{});
    progressReset();
    ouprc(1);
    EXPECT_EQ(rec.shown, Percents{61});
}

TEST(Progress, EmptyOrInvertedRangeDoesNotDivideByZero)
{
    ProgressRecorder rec;
    progressRange(5, 5);
    EXPECT_EQ(ouprc(1), 0);
    progressReset();
    progressRange(9, 3);
    const unsigned char answer[6] = {1, 1, 0, 0, 0, 100};
    EXPECT_EQ(ouprcs(answer, 6, 0, 0), 0);
    EXPECT_EQ(rec.shown, (Percents{100, 100}));
}

TEST(Progress, LargeRangeDoesNotWrap)
{
    ProgressRecorder rec;
    progressRange(0, 0x7FFFFFF0);
    // A percent is the position times 100 over the span, and here that product is about 2.1e11,
    // far beyond 32 bits.
    EXPECT_EQ(progressStep(0x7FFFFFF0 - 0x100000), 0);
    EXPECT_EQ(progressStep(0x100000), 0);
    EXPECT_EQ(rec.shown, (Percents{99, 100}));

    // Near the end of a large range, with the programmer's share on top.
    rec.shown.clear();
    progressRange(0, 0x7FFFFFF0);
    progressReset();
    ouprc(0x7F000000);
    progressReset();
    const unsigned char answer[6] = {1, 0xFF, 0xFF, 0xFF, 0, 100};
    EXPECT_EQ(ouprcs(answer, 6, 0, 0x1000000), 0);
    EXPECT_EQ(rec.shown, (Percents{99, 100}));
}

TEST(Progress, OuprcsTable)
{
    struct Case {
        const char* what;
        long long total, done;
        unsigned char answer[6];  // op, address LSB first (3), flags, weight
        long long reqAddr, reqSize;
        uint32_t deviceSize;
        int shown;  // -1: nothing shown
    };
    // In the first row 0x150 - 0x100 is 80 bytes, weight 50 makes 40 of them, and 40 of 200 is 20
    // percent. With flag 1 the first pass counts as complete: at weight 30 over 200 bytes that is
    // 60, the other 70 percent adds 140, and 400 + 200 of 1000 is 60 percent.
    const Case cases[] = {
        {"first pass", 200, 0, {1, 0x50, 0x01, 0, 0, 50}, 0x100, 200, 0, 20},
        {"second pass, weight 30, span end", 1000, 400, {1, 0xC8, 0x01, 0, 1, 30}, 0x100, 200, 0, 60},
        {"op 3 uses the device size", 0x20000, 0, {3, 0x00, 0x80, 0x01, 0, 100}, 0x1F000, 16, 0x20000, 75},
        {"op 0x20 uses the device size", 0x20000, 0, {0x20, 0x00, 0x40, 0x00, 1, 0}, 0x1F000, 16, 0x20000, 12},
        {"weight -5 counts as 0", 200, 0, {1, 100, 0, 0, 1, 0xFB}, 0, 200, 0, 50},
        {"weight 120 counts as 100", 200, 0, {1, 100, 0, 0, 0, 120}, 0, 200, 0, 50},
        {"address below the request", 200, 100, {1, 0x50, 0, 0, 0, 100}, 0x100, 100, 0, 50},
        {"address past the span", 200, 0, {1, 0xF4, 0x01, 0, 0, 100}, 0, 200, 0, 100},
        {"empty request", 100, 0, {1, 5, 0, 0, 0, 100}, 0, 0, 0, 1},
        {"no rise", 100, 0, {1, 0, 0, 0, 0, 100}, 0, 100, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgressRecorder rec;
        rec.deviceSize = c.deviceSize;
        progressRange(0, c.total);
        rec.answer = 0;
        ouprc(c.done);
        // Dropping the mark lets a result no higher than the done share still show: in the row
        // with an address below the request both are 50 percent.
        progressReset();
        rec.shown.clear();

        EXPECT_EQ(ouprcs(c.answer, 6, c.reqAddr, c.reqSize), 0);
        EXPECT_EQ(rec.shown, c.shown < 0 ? Percents{} : Percents{c.shown});
    }
}

TEST(Progress, ShortAnswerReportsNothing)
{
    ProgressRecorder rec;
    progressRange(0, 100);
    const unsigned char answer[3] = {1, 50, 0};
    EXPECT_EQ(ouprcs(answer, 3, 0, 100), 0);
    RequestAbort();
    // The abort request is taken even though the answer is too short to yield a percent, and it is
    // gone afterwards.
    EXPECT_NE(ouprcs(answer, 3, 0, 100), 0);
    EXPECT_EQ(TakeAbortRequest(), 0);
    EXPECT_EQ(ouprcs(nullptr, 0, 0, 100), 0);
    EXPECT_EQ(rec.shown, Percents{});
}

TEST(Progress, PendingAbortIsConsumed)
{
    ProgressRecorder rec;
    progressRange(0, 100);
    const unsigned char answer[6] = {1, 10, 0, 0, 0, 100};
    RequestAbort();
    EXPECT_NE(ouprcs(answer, 6, 0, 100), 0);
    EXPECT_EQ(ouprcs(answer, 6, 0, 100), 0);

    RequestAbort();
    EXPECT_EQ(CheckAbort(), 1);
    EXPECT_EQ(CheckAbort(), 0);
    RequestAbort();
    RequestAbort();
    EXPECT_EQ(TakeAbortRequest(), 1);
    EXPECT_EQ(TakeAbortRequest(), 0);
}

TEST(Progress, StopRequests)
{
    // ouprc stops on a negative answer, ouprcs on any non-zero answer.
    struct Case {
        int answer;
        int ouprcResult;
        int ouprcsResult;
    };
    for (Case c : {Case{0, 0, 0}, Case{1, 0, -1}, Case{-1, -1, -1}}) {
        SCOPED_TRACE(c.answer);
        ProgressRecorder rec;
        rec.answer = c.answer;
        progressRange(0, 100);
        EXPECT_EQ(ouprc(10), c.ouprcResult);
        progressReset();
        const unsigned char answer[6] = {1, 50, 0, 0, 0, 100};
        EXPECT_EQ(ouprcs(answer, 6, 0, 100), c.ouprcsResult);
    }
}

TEST(Progress, StepEndsTheExchangeOnStop)
{
    ProgressRecorder rec;
    progressRange(0, 100);
    EXPECT_EQ(progressStep(10), 0);
    EXPECT_EQ(rec.aborts, 0);
    rec.answer = -1;
    EXPECT_EQ(progressStep(10), -1);
    EXPECT_EQ(rec.aborts, 1);
}

TEST(Progress, Traces)
{
    TraceCapture trace;
    ProgressRecorder rec;
    progressRange(0, 200);
    ouprc(50);
    const unsigned char answer[6] = {1, 100, 0, 0, 0, 100};
    ouprcs(answer, 6, 0, 200);
    // A zero step still traces. It shows 25 because the 100 bytes from ouprcs raised the mark to
    // 75 but did not move the position.
    ouprc(0);
    EXPECT_EQ(trace.text(), "ouprc proc=25 proco=0\n"
                            "ouprcs cur=75 old=25\n"
                            "ouprc proc=25 proco=75\n");
}

} // namespace
