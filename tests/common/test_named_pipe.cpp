// The status-message client against the test listener.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/named_pipe.h"
#include "tests/support/pipe_listener.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_capture.h"

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A private pipe directory named by TAVIK_PIPE_DIR for the test.
class NamedPipe : public ::testing::Test {
protected:
    // Declaration order matters: m_dir is built from m_temp's path and m_env from m_dir, and
    // members are initialised top to bottom. Each test body therefore constructs its CNamedPipe
    // with TAVIK_PIPE_DIR already set.
    TempDir m_temp;
    std::string m_dir = m_temp.path() + "/pipes";
    ScopedEnv m_env{"TAVIK_PIPE_DIR", m_dir.c_str()};

    void SetUp() override { ASSERT_EQ(::mkdir(m_dir.c_str(), 0700), 0); }
};

TEST_F(NamedPipe, ScanEndArrivesWithTraceOfFullPath)
{
    TraceCapture trace;
    CNamedPipe pipe("TavikPipe0");
    EXPECT_EQ(pipe.pipeName(), m_dir + "/TavikPipe0");
    PipeListener listener(m_dir, 0);
    ASSERT_TRUE(listener.start()) << listener.error();

    EXPECT_EQ(pipe.sendTagged("log", "Scan end"), 0);
    ASSERT_TRUE(listener.waitFor(1, 60000));
    // The explicit length 13 covers 4 bytes of tag and colon, 8 of text and the closing NUL. A
    // plain literal would lose that NUL, which is part of the message received but not of the
    // trace line.
    EXPECT_EQ(listener.messages(), std::vector<std::string>{std::string("log:Scan end\0", 13)});
    EXPECT_EQ(trace.text(), "Named pipe(" + m_dir + "/TavikPipe0) send: \"log:Scan end\"\n");
}

TEST_F(NamedPipe, SendersUseTheirTags)
{
    CNamedPipe pipe("TavikPipe1");
    PipeListener listener(m_dir, 1);
    ASSERT_TRUE(listener.start()) << listener.error();
    EXPECT_EQ(pipe.sendSn("A123"), 0);
    EXPECT_EQ(pipe.sendLog("line"), 0);
    EXPECT_EQ(pipe.sendErr("read error"), 0);
    EXPECT_EQ(pipe.sendCtrl("Script pass"), 0);
    EXPECT_EQ(pipe.sendNvsbl("End process"), 0);
    ASSERT_TRUE(listener.waitFor(5, 60000));
    // Arrival order is checked too, since vectors compare element by element. Each length counts
    // the NUL: sn:A123 is 7 bytes and arrives as 8.
    const std::vector<std::string> expected = {
        std::string("sn:A123\0", 8), std::string("log:line\0", 9), std::string("err:read error\0", 15),
        std::string("ctrl:Script pass\0", 17), std::string("nvsbl:End process\0", 18)};
    EXPECT_EQ(listener.messages(), expected);
}

TEST_F(NamedPipe, NoServerFailsAtOnce)
{
    TraceCapture trace;
    CNamedPipe pipe("TavikPipe2");
    pipe.busyLimitMs = 60000;  // a wait for a busy pipe would show
    const auto start = Clock::now();
    EXPECT_EQ(pipe.sendLog("nobody"), -1);
    // Half the busy limit set above, so a send that waited out a missing pipe as if it were busy
    // would break this bound.
    EXPECT_LT(msSince(start), 30000);
    EXPECT_NE(trace.text().find("CNamedPipe::send() GetLastError()=" + std::to_string(ENOENT) + "\n"),
              std::string::npos)
        << trace.text();
}

TEST_F(NamedPipe, BusyPipeTimesOut)
{
    PipeListener listener(m_dir, 3);
    ASSERT_TRUE(listener.start(1, true)) << listener.error();
    ASSERT_GT(listener.fillBacklog(), 0);
    TraceCapture trace;
    CNamedPipe pipe("TavikPipe3");
    pipe.busyLimitMs = 300;
    const auto start = Clock::now();
    EXPECT_EQ(pipe.sendLog("busy"), -1);
    const long long took = msSince(start);
    // The lower bound proves that the send kept waiting for the busy pipe; 250 leaves 50 ms of
    // slack below the 300 ms limit. The upper bound is a hundred times the limit, so a slow
    // machine does not fail the test.
    EXPECT_GE(took, 250);
    EXPECT_LT(took, 30000);
    EXPECT_NE(trace.text().find("CNamedPipe::send()  WaitNamedPipe err m_pipeName=" + m_dir + "/TavikPipe3\n"),
              std::string::npos)
        << trace.text();
}

TEST_F(NamedPipe, MessagesAreCutToFit)
{
    const std::string euro = "\xE2\x82\xAC";  // 3 bytes
    struct Case {
        const char* name;
        std::string text;
        std::string sent;  // the message without its NUL
    };
    // The cases put the limit at 128 bytes: 4 for the tag, up to 123 of text and 1 NUL. The cut
    // does not split a UTF-8 character: 122 bytes plus the 3-byte euro sign makes 125, so the sign
    // is dropped whole, while 120 plus 3 is exactly 123 and stays.
    const Case cases[] = {
        {"124 characters", std::string(124, 'a'), "log:" + std::string(123, 'a')},
        {"200 characters", std::string(200, 'b'), "log:" + std::string(123, 'b')},
        {"123 characters fit exactly", std::string(123, 'c'), "log:" + std::string(123, 'c')},
        {"straddling character goes whole", std::string(122, 'd') + euro + "tail", "log:" + std::string(122, 'd')},
        {"character ending at the limit", std::string(120, 'e') + euro + "tail",
         "log:" + std::string(120, 'e') + euro},
        {"text ends at a NUL", std::string("ab\0cd", 5), "log:ab"},
    };
    CNamedPipe pipe("TavikPipe4");
    PipeListener listener(m_dir, 4);
    ASSERT_TRUE(listener.start()) << listener.error();
    std::size_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceCapture trace;
        EXPECT_EQ(pipe.sendLog(c.text), 0);
        ASSERT_TRUE(listener.waitFor(++count, 60000));
        // The listener keeps the messages of earlier cases, hence the running count in the wait
        // and back() for the newest.
        const std::string got = listener.messages().back();
        EXPECT_EQ(got, c.sent + '\0');
        EXPECT_LE(got.size(), CNamedPipe::kMaxMessage);
        EXPECT_EQ(trace.text(), "Named pipe(" + pipe.pipeName() + ") send: \"" + c.sent + "\"\n");
    }
    EXPECT_EQ(listener.connections().size(), count);  // none refused
}

TEST_F(NamedPipe, ThreadsDeliverEveryMessageWhole)
{
    constexpr int kThreads = 3;
    constexpr int kEach = 200;
    CNamedPipe pipe("TavikPipe5");
    PipeListener listener(m_dir, 5);
    ASSERT_TRUE(listener.start()) << listener.error();
    // One int slot per thread, written only by that thread and read after the joins, needs no
    // lock. A vector<bool> would pack the slots into shared words and make those writes race.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                if (pipe.sendLog("thread " + std::to_string(t) + " message " + std::to_string(i)) != 0)
                    ++failures[static_cast<std::size_t>(t)];
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    ASSERT_TRUE(listener.waitFor(kThreads * kEach, 60000));
    std::vector<std::vector<bool>> seen(kThreads, std::vector<bool>(kEach, false));
    for (const std::string& m : listener.messages()) {
        int t = -1, i = -1;
        // sscanf stops at the NUL and ignores what follows the second number, so the full
        // comparison below is what catches joined or torn messages. The range check between them
        // protects the indexing of seen.
        ASSERT_EQ(std::sscanf(m.c_str(), "log:thread %d message %d", &t, &i), 2) << m;
        ASSERT_TRUE(t >= 0 && t < kThreads && i >= 0 && i < kEach) << m;
        EXPECT_EQ(m, "log:thread " + std::to_string(t) + " message " + std::to_string(i) + '\0');
        seen[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)] = true;
    }
    for (const auto& row : seen)
        EXPECT_EQ(row, std::vector<bool>(kEach, true));
}

TEST_F(NamedPipe, RefusedDirectoryFailsEverySend)
{
    ASSERT_EQ(::chmod(m_dir.c_str(), 0755), 0);  // group and other bits: refused
    TraceCapture trace;
    CNamedPipe pipe("TavikPipe6");
    EXPECT_EQ(pipe.sendLog("x"), -1);
    EXPECT_EQ(pipe.send("x", 2), -1);
    EXPECT_NE(trace.text().find("CNamedPipe: no pipe directory: "), std::string::npos) << trace.text();
}

TEST_F(NamedPipe, PathTooLongFails)
{
    // A 120-byte component is within the usual 255-byte limit for a file name, so it is the pipe
    // path as a whole that is too long. The test does not create this directory, yet the expected
    // error is ENAMETOOLONG and not ENOENT.
    const std::string deep = m_dir + "/" + std::string(120, 'p');
    ScopedEnv env("TAVIK_PIPE_DIR", deep.c_str());
    TraceCapture trace;
    CNamedPipe pipe("TavikPipe7");
    EXPECT_EQ(pipe.sendLog("x"), -1);
    EXPECT_NE(trace.text().find("CNamedPipe::send() GetLastError()=" + std::to_string(ENAMETOOLONG) + "\n"),
              std::string::npos)
        << trace.text();
}

} // namespace
