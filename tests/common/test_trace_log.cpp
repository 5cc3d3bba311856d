/*
 * Checks a log that appends formatted records to a file, first directly and then through a
 * separate probe program. A record is written only while the log is on, which means its level and
 * mask share a bit; enable(), setLevel() and a successful setDir() can switch it on. The direct
 * tests read the file back right after each write, so records may not linger in a buffer. The
 * probe tests start a new process in a chosen working directory and judge its printed state line
 * and the file it leaves.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/trace_log.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The test framework builds a new fixture for each test, so each one works in its own directory.
class TraceLog : public ::testing::Test {
protected:
    TempDir dir;
    // The real (symlink-free) form, as getcwd reports it.
    std::string real() const { return fs::canonical(dir.path()).string(); }
    bool exists(const std::string& path) const { return fs::exists(path); }
};

// Neither the constructor nor a record printed while the log is off creates the file. Switching
// off again keeps what was already written.
TEST_F(TraceLog, OffUntilEnabled)
{
    const std::string file = dir.file("t.log");
    CLogFile log(file, 1);
    EXPECT_FALSE(log.isOn());
    log.printf("lost %d\n", 1);
    EXPECT_FALSE(exists(file));

    log.enable();
    EXPECT_TRUE(log.isOn());
    log.printf("kept %d\n", 2);
    EXPECT_EQ(readFileBytes(file), "kept 2\n");

    log.disable();
    log.printf("lost %d\n", 3);
    EXPECT_EQ(readFileBytes(file), "kept 2\n");
}

// The log is on when mask & level is not zero: 6 & 2 is 2, so on, while 1 & 2 is 0, so off.
TEST_F(TraceLog, LevelAndMask)
{
    struct Case {
        unsigned mask;
        unsigned level;  // 0: use enable()
        bool on;
    };
    const Case cases[] = {
        {0, 0, true},   // enable on mask 0 makes the mask 1
        {1, 2, false},  // no common bit
        {6, 2, true},
        {6, 0, true},
    };
    for (const Case& c : cases) {
        CLogFile log(dir.file("m.log"), c.mask);
        if (c.level == 0)
            log.enable();
        else
            log.setLevel(c.level);
        EXPECT_EQ(log.isOn(), c.on) << "mask " << c.mask << " level " << c.level;
    }
}

// A failed setDir() changes nothing: the log stays off and keeps its earlier path. An empty name
// and a plain file are refused just like a missing directory.
TEST_F(TraceLog, SetDirNeedsAnExistingDirectory)
{
    ScopedChdir in(dir.path());
    CLogFile log("x.log", 1);
    EXPECT_FALSE(log.setDir("missing"));
    EXPECT_FALSE(log.isOn());
    EXPECT_EQ(log.getPath(), "x.log");

    dir.write("plain", "");
    EXPECT_FALSE(log.setDir("plain"));
    EXPECT_FALSE(log.setDir(""));
    EXPECT_EQ(log.getPath(), "x.log");
}

// Extra slashes and a leading "./" must not show up in the path, so that all four spellings name
// the same file.
TEST_F(TraceLog, SetDirGivesOneAbsolutePath)
{
    ScopedChdir in(dir.path());
    fs::create_directory("log");
    const std::string expected = real() + "/log/x.log";
    for (const char* arg : {"log", "log/", "./log", "log//"}) {
        CLogFile log("x.log", 1);
        ASSERT_TRUE(log.setDir(arg)) << arg;
        EXPECT_TRUE(log.isOn());
        EXPECT_EQ(log.getPath(), expected) << arg;
    }
}

// The relative name is resolved against the working directory at the time of setDir(). Later
// records still go to that place after the process has moved elsewhere.
TEST_F(TraceLog, PathStaysAfterChdir)
{
    fs::create_directory(dir.file("log"));
    CLogFile log("x.log", 1);
    {
        ScopedChdir in(dir.path());
        ASSERT_TRUE(log.setDir("log"));
    }
    TempDir elsewhere;
    ScopedChdir in(elsewhere.path());
    log.printf("here\n");
    EXPECT_EQ(readFileBytes(dir.file("log/x.log")), "here\n");
    EXPECT_FALSE(exists(elsewhere.file("log/x.log")));
}

// Records are joined exactly as given, so a line may be built from several calls and ends only
// where the caller writes \n.
TEST_F(TraceLog, RecordsAppendWithoutAddedLineEnds)
{
    const std::string file = dir.file("t.log");
    CLogFile log(file, 1);
    log.enable();
    log.printf("a=%d ", 1);
    log.printf("b=%s\n", "two");
    log.printf("%s", std::string(3000, 'z').c_str());  // past any small buffer
    log.printf("\n");
    EXPECT_EQ(readFileBytes(file), "a=1 b=two\n" + std::string(3000, 'z') + "\n");
}

// The order is date, time, tag, and each part that is present is followed by one space. An empty
// tag adds nothing, not even the space.
TEST_F(TraceLog, Prefixes)
{
    struct Case {
        int date, time;
        const char* tag;
        const char* pattern;
    };
    const Case cases[] = {
        {0, 0, "", "text 7\n"},
        {1, 0, "", "\\d\\d/\\d\\d/\\d\\d text 7\n"},
        {0, 1, "", "\\d\\d:\\d\\d:\\d\\d text 7\n"},
        {0, 0, "TAG", "TAG text 7\n"},
        {1, 1, "TAG", "\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d TAG text 7\n"},
    };
    for (const Case& c : cases) {
        const std::string file = dir.file("p.log");
        // All cases use the same file and records are appended, so text from the previous case
        // would spoil the match.
        std::filesystem::remove(file);
        CLogFile log(file, 1);
        log.enable();
        log.showDate = c.date;
        log.showTime = c.time;
        log.setTag(c.tag);
        log.printf("text %d\n", 7);
        const std::string got = readFileBytes(file);
        // regex_match has to cover the whole file, so stray text before or after the record fails
        // as well.
        EXPECT_TRUE(std::regex_match(got, std::regex(c.pattern))) << c.pattern << " got \"" << got << "\"";
    }
}

// A longer tag is cut, not refused, and the separating space still follows it.
TEST_F(TraceLog, TagKeeps79Bytes)
{
    const std::string file = dir.file("t.log");
    CLogFile log(file, 1);
    log.enable();
    log.setTag(std::string(100, 'a'));
    log.printf("x\n");
    EXPECT_EQ(readFileBytes(file), std::string(79, 'a') + " x\n");
}

TEST_F(TraceLog, StreamOutput)
{
    const std::string file = dir.file("t.log");
    CLogFile log(file, 1);
    log.enable();
    // A radix stays in force until the next one is given. 255 is ff in hex and 8 is 10 in octal.
    log << CLogFile::hex << 255 << " " << CLogFile::oct << 8 << " " << CLogFile::dec << -5 << " ";
    // One hex applies to all three numbers here: -1 prints as its 32-bit pattern and 4096 as 1000.
    // The string is written as it is, so its %d is not taken as a format.
    log << CLogFile::hex << -1 << " " << 4096u << " " << 0x10L << " " << std::string("100%d") << "\n";
    EXPECT_EQ(readFileBytes(file), "ff 10 -5 ffffffff 1000 10 100%d\n");
}

TEST_F(TraceLog, ClearEmptiesOnlyALogThatIsOn)
{
    const std::string file = dir.write("t.log", "old text\n");
    CLogFile log(file, 1);
    // While the log is off, clear() reports success but leaves the file alone.
    EXPECT_EQ(log.clear(), 0);
    EXPECT_EQ(readFileBytes(file), "old text\n");

    log.enable();
    EXPECT_EQ(log.clear(), 0);
    EXPECT_TRUE(exists(file));
    EXPECT_EQ(readFileBytes(file), "");

    // A directory where the file should be: the file cannot be created.
    fs::create_directory(dir.file("blocked"));
    CLogFile blocked(dir.file("blocked"), 1);
    blocked.enable();
    // Here clear() reports the failure with -1, whereas printf on the same log has no result to
    // check and just drops the record.
    EXPECT_EQ(blocked.clear(), -1);
    blocked.printf("lost\n");  // silently
}

// --- process level, through the probe program ---

const std::string kProbe = ZEL_BINARY_DIR "/tests/harness/tracelog_probe";

// Runs the probe in a child process and returns its exit state and output. The directory is
// changed in the child before the program is replaced, so the test's own working directory stays
// as it was. Exit code 126 means the directory could not be entered, 127 that the probe could not
// be started.
ChildResult runProbe(const std::string& cwd, std::vector<std::string> args)
{
    return runInChild([&] {
        if (::chdir(cwd.c_str()) != 0)
            return 126;
        // execv wants an array of pointers ended by null. The pointers refer to the strings in
        // args, which stay alive because the lambda captures them by reference.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(kProbe.c_str()));
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(kProbe.c_str(), argv.data());
        // Reached only when execv fails, since on success it does not return.
        return 127;
    });
}

// The log directory is looked for at the start only. Creating it during the run does not switch
// the log on, so the directory stays empty.
TEST_F(TraceLog, ProbeWithoutLogDirWritesNothing)
{
    ChildResult r = runProbe(dir.path(), {"--mkdir-after", "3", "--records", "10"});
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.substr(0, 5), "on=0 ");
    EXPECT_TRUE(fs::is_directory(dir.file("log")));  // made during the run
    EXPECT_TRUE(fs::is_empty(dir.file("log")));
}

TEST_F(TraceLog, ProbeEmptiesAnOldLogAtStart)
{
    fs::create_directory(dir.file("log"));
    const std::string file = dir.write("log/log.log", "from the last run\n");

    // With no records to write, an empty file afterwards shows that the start itself removed the
    // old text.
    ChildResult r = runProbe(dir.path(), {"--records", "0"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "on=1 path=" + real() + "/log/log.log\n");
    EXPECT_TRUE(exists(file));
    EXPECT_EQ(readFileBytes(file), "");

    // The old text is put back so that the second run shows the new records replacing it, not
    // following it.
    dir.write("log/log.log", "from the last run\n");
    r = runProbe(dir.path(), {"--records", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::string payload(120, 'x');
    EXPECT_EQ(readFileBytes(file), "t0 r0 " + payload + "\nt0 r1 " + payload + "\n");
}

// Four threads write 500 records each, so 2000 lines are expected. The checks work together: the
// line count finds lost records, the pattern finds lines mixed from two threads, and the map finds
// repeated ones.
TEST_F(TraceLog, ProbeThreadsWriteWholeLines)
{
    constexpr int kThreads = 4, kRecords = 500;
    fs::create_directory(dir.file("log"));
    ChildResult r = runProbe(dir.path(), {"--threads", std::to_string(kThreads), "--records",
                                          std::to_string(kRecords)});
    ASSERT_EQ(r.exitCode, 0) << r.out;

    const std::regex line("t(\\d+) r(\\d+) x{120}");
    // Maps a thread and record number to how often that pair was read.
    std::map<std::pair<int, int>, int> seen;
    std::istringstream in(readFileBytes(dir.file("log/log.log")));
    std::string text;
    int lines = 0, broken = 0;
    while (std::getline(in, text)) {
        ++lines;
        std::smatch m;
        // The whole line must match, so a record with another one written into it counts as
        // broken.
        if (!std::regex_match(text, m, line)) {
            ++broken;
            continue;
        }
        ++seen[{std::stoi(m[1]), std::stoi(m[2])}];
    }
    EXPECT_EQ(lines, kThreads * kRecords);
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kRecords));
    for (const auto& [key, count] : seen)
        EXPECT_EQ(count, 1) << "t" << key.first << " r" << key.second;
}

} // namespace
