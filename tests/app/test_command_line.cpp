/*
 * Feeds argument lists to parseCommandLine and compares the outcome with a table row. Results land
 * in two places: the CCommandLineInfoZel passed in, and the globals g_cmdLinePort, g_gangIndex and
 * g_scanMode, so both are checked after each parse. The first table covers switches, file names
 * and pseudo-options; the second covers which values after /z are accepted.
 */
#include <gtest/gtest.h>

#include <optional>

#include "app/command_line.h"
#include "common/run_mode.h"
#include "tests/app/app_fixture.h"

namespace {

struct LineCase {
    std::vector<std::string> args;
    std::string script;
    std::string port;
    // Expected g_gangIndex; -1 stands for no number given.
    int gang;
    bool scan;
    bool help;
    std::string fileName;
    // Separate from fileName because a name alone does not select FileOpen. In this table it is
    // true where the file name is the last argument: "/s a.js data.hex" opens, while "a.hex /p
    // COM3" records a.hex without opening it.
    bool open;
};

class CommandLine : public AppTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(CommandLine, ParsesIntoTheRunModeState)
{
    const LineCase& c = GetParam();
    CCommandLineInfoZel info;
    // This predicate is what marks words such as tm_mul:10 and html:401 as pseudo-options, so it
    // has to be set before parsing.
    info.isPseudoOption = defaultIsPseudoOption;
    parseCommandLine(c.args, info);
    EXPECT_EQ(info.script, c.script);
    EXPECT_EQ(g_cmdLinePort, c.port);
    EXPECT_EQ(g_gangIndex, c.gang);
    EXPECT_EQ(g_scanMode, c.scan);
    EXPECT_EQ(info.scan, c.scan);
    EXPECT_EQ(info.help, c.help);
    EXPECT_EQ(info.fileName, c.fileName);
    EXPECT_EQ(info.shellCommand == CCommandLineInfoZel::FileOpen, c.open);
}

// Switches are accepted with '/' or '-' and in either case. The argument after /s or /p is taken
// as its value even when it starts with '/', as /dev/ttyUSB0 does.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    ::testing::Values(
        // args, script, port, gang, scan, help, file, open
        LineCase{{"/S", "a.js"}, "a.js", "", -1, false, false, "", false},
        LineCase{{"-s", "a.js"}, "a.js", "", -1, false, false, "", false},
        LineCase{{"/z", "2", "/p", "COM1", "/s", "a b.js"}, "a b.js", "COM1", 2, false, false, "", false},
        LineCase{{"/i", "/z", "0"}, "", "", 0, true, false, "", false},
        LineCase{{"/Z", "3"}, "", "", 3, false, false, "", false},
        LineCase{{"/s", "a.js", "data.hex"}, "a.js", "", -1, false, false, "data.hex", true},
        LineCase{{"a.hex", "/p", "COM3"}, "", "COM3", -1, false, false, "a.hex", false},
        LineCase{{"/?"}, "", "", -1, false, true, "", false},
        LineCase{{"-h"}, "", "", -1, false, true, "", false},
        LineCase{{"--help"}, "", "", -1, false, true, "", false},
        LineCase{{"--HELP", "a.hex"}, "", "", -1, false, true, "a.hex", true},
        LineCase{{"/s", "/home/u/a.js"}, "/home/u/a.js", "", -1, false, false, "", false},
        LineCase{{"/p", "/dev/ttyUSB0"}, "", "/dev/ttyUSB0", -1, false, false, "", false},
        // "/sx" is not one of the switches, so it is a file name; "-sx" is an unknown flag.
        LineCase{{"/sx"}, "", "", -1, false, false, "/sx", true},
        LineCase{{"-sx"}, "", "", -1, false, false, "", false},
        // An absolute path is a file name, not a switch.
        LineCase{{"/tmp/data.bin"}, "", "", -1, false, false, "/tmp/data.bin", true},
        // Pseudo-options never become the file name.
        LineCase{{"tm_mul:10", "b.hex"}, "", "", -1, false, false, "b.hex", true},
        LineCase{{"/s", "t.js", "html:401"}, "t.js", "", -1, false, false, "", false},
        // Only the first plain parameter is the file name.
        LineCase{{"a.hex", "b.hex"}, "", "", -1, false, false, "a.hex", false}));

struct PipeCase {
    std::vector<std::string> args;
    int gang;
    // Holds nullopt for an accepted number, otherwise the rejected text exactly as it was given.
    std::optional<std::string> bad;
    std::string script;
};

class PipeNumber : public AppTest, public ::testing::WithParamInterface<PipeCase> {};

TEST_P(PipeNumber, IsAWholeNumberFromZeroToSeven)
{
    const PipeCase& c = GetParam();
    CCommandLineInfoZel info;
    parseCommandLine(c.args, info);
    // A rejected value leaves -1, not a partly parsed or wrapped number: "2x" must not become 2,
    // and 4294967298, which is 2^32 + 2, must not become 2 through 32-bit overflow.
    EXPECT_EQ(g_gangIndex, c.gang);
    EXPECT_EQ(info.badPipeNumber, c.bad);
    // A bad number does not stop the parse: after "/z -5" the script x.js is still picked up.
    EXPECT_EQ(info.script, c.script);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PipeNumber,
    ::testing::Values(PipeCase{{"/z", "0", "/s", "x.js"}, 0, std::nullopt, "x.js"},
                      PipeCase{{"/z", "7"}, 7, std::nullopt, ""},
                      PipeCase{{"/z", "07"}, 7, std::nullopt, ""},
                      // The value after /z is the value, even with a leading '-'.
                      PipeCase{{"/z", "-5", "/s", "x.js"}, -1, "-5", "x.js"},
                      PipeCase{{"/z", "8"}, -1, "8", ""},
                      PipeCase{{"/z", "abc"}, -1, "abc", ""},
                      PipeCase{{"/z", "2x"}, -1, "2x", ""},
                      PipeCase{{"/z", "1.5"}, -1, "1.5", ""},
                      PipeCase{{"/z", "+3"}, -1, "+3", ""},
                      PipeCase{{"/z", ""}, -1, "", ""},
                      PipeCase{{"/z", "99999999999"}, -1, "99999999999", ""},
                      PipeCase{{"/z", "4294967298"}, -1, "4294967298", ""}));

} // namespace
