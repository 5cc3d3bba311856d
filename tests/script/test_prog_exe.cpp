/*
 * Runs script code against tavik with the performing executor and compares what comes out on each
 * side: console echo, engine and device calls, window messages and, under the gang server, pipe
 * messages. A call has its arguments checked first, then it is echoed, then the chip is checked
 * where the operation needs one, and only then does the engine work. A failure stops the script,
 * which run() reports as "Error: Interrupted". The executor keeps its failure flag and mode word
 * between calls to run(), so beginScript() opens a run and endScript() closes it, restoring the
 * device parameters and sending the gang verdict.
 */
#include "script/prog_exe.h"

#include <gtest/gtest.h>

#include "buffers/device_context.h"
#include "common/um_codes.h"
#include "engine/command_layer.h"
#include "engine/engine_context.h"
#include "engine/selections.h"
#include "script/script_exec_env.h"
#include "script/tavik_object.h"
#include "tests/script/exec_fixture.h"
#include "tests/support/trace_capture.h"

namespace {

using exectest::ExecTest;
using exectest::padded;
using Lines = std::vector<std::string>;

class ProgExeTest : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        // Gives a load up to -1 its real end: the load tests expect 0x8000 in the engine call.
        devCtx().devSize = 0x8000;
        consoleMode();
        // Clears the failure flag that an earlier run may have left in the shared executor.
        progExe().beginScript();
    }

    // Runs code against "tavik" with the performing executor.
    std::string run(const std::string& code) { return runScript(&tavik, code); }

    // The assertion leaves only this helper when it fails; the calling test goes on.
    void withChip()
    {
        selectChip("27C256");
        ASSERT_TRUE(progExe().chipSet());
    }

    CScrptObject0 tavik;
};

// A number is split into four bytes, lowest first, so 0x0000FF01 gives 01 FF 00 00. An array gives
// one byte per element, and the rest of the 128 bytes is filled with FF.
TEST_F(ProgExeTest, ByteArrayCallsPassTheValueBytesPaddedWithFF)
{
    // The script passes 200 elements and the buffer holds 128, so only the values 0 to 127 are
    // expected.
    std::vector<uint8_t> first128;
    for (int i = 0; i < 128; ++i)
        first128.push_back(static_cast<uint8_t>(i));
    // Elements are converted one by one: 1.5 is cut to 01, true gives FF, and 'a' and {} give FF
    // as well. A bare 2.5 is treated differently from 1.5 inside an array: it supplies no bytes,
    // so the whole buffer stays FF.
    struct Case {
        const char* code;
        const char* call;
        std::string bytes;
        const char* echo;
    } cases[] = {
        {"tavik.erase(0x0000FF01)", "miscwr 1 interactive", padded({0x01, 0xFF, 0x00, 0x00}), "erase()..."},
        {"tavik.erase([1, 2, 3])", "miscwr 1 interactive", padded({1, 2, 3}), "erase()..."},
        {"var a = []; for (var i = 0; i < 200; ++i) a.push(i); tavik.erase(a)", "miscwr 1 interactive",
         padded(first128), "erase()..."},
        {"tavik.erase([1.5, true, 'a', {}])", "miscwr 1 interactive", padded({0x01, 0xFF, 0xFF, 0xFF}),
         "erase()..."},
        {"tavik.erase()", "miscwr 1 interactive", padded({}), "erase()..."},
        {"tavik.erase(2.5)", "miscwr 1 interactive", padded({}), "erase()..."},
        {"tavik.programProtect([0, 0x80])", "miscwr 4 interactive", padded({0x00, 0x80}), "programProtect()..."},
        {"tavik.programSecret(0x0F)", "miscwr 0 interactive", padded({0x0F, 0, 0, 0}), "programSecret()..."},
    };
    std::array<uint8_t, 128> allFF;
    allFF.fill(0xFF);
    withChip();
    for (const Case& c : cases) {
        engine.calls.clear();
        engine.data.clear();
        console.clear();
        EXPECT_EQ(run(c.code), "") << c.code;
        EXPECT_EQ(engine.calls, (Lines{c.call})) << c.code;
        ASSERT_EQ(engine.data.size(), 1u) << c.code;
        EXPECT_EQ(exectest::hexBytes(engine.data[0]), c.bytes) << c.code;
        EXPECT_EQ(console, Lines{c.echo}) << c.code;
        // The bytes sit in the shared selection only while the call runs. If they stayed, they
        // would leak into the next operation that supplies fewer bytes.
        EXPECT_EQ(progExe().selection(), allFF) << "the selection is 0xFF outside a call";
    }
    EXPECT_EQ(stops, 0);
}

// With this option word an erase without a value no longer passes a buffer of plain FF, as it does
// in the test above.
TEST_F(ProgExeTest, EraseWithoutValueOnARangeEraseDeviceErasesTheWholeDevice)
{
    devCtx().optionWord = 0x40;
    resetSelections(0x40);
    withChip();
    EXPECT_EQ(run("tavik.erase()"), "");
    ASSERT_EQ(engine.data.size(), 1u);
    // Eleven characters are four bytes of two digits with three spaces between them.
    EXPECT_EQ(exectest::hexBytes(engine.data[0]).substr(0, 11), "00 FF 00 00");

    // A value still names the blocks.
    EXPECT_EQ(run("tavik.erase([2, 5])"), "");
    ASSERT_EQ(engine.data.size(), 2u);
    EXPECT_EQ(exectest::hexBytes(engine.data[1]), padded({2, 5}));
}

// Scripts name the last address, the engine takes the one after it: 0xFF becomes 256 and 31
// becomes 32. The value -1 is passed on unchanged, since adding one would turn it into an empty
// range ending at 0. 0xFFFFFFFF is read as the same -1.
TEST_F(ProgExeTest, AddressCallsPassTheEndAfterTo)
{
    // reload takes its file from here; without a name it is refused and the case would fail.
    setMainFileName("data.hex");
    struct Case {
        const char* code;
        const char* echo;
        const char* call;
    } cases[] = {
        {"tavik.program(0, 0xFF)", "program(0,255)...", "programDevice 0 256"},
        {"tavik.program(0, -1)", "program(0,-1)...", "programDevice 0 -1"},
        {"tavik.program(0, 0xFFFFFFFF)", "program(0,-1)...", "programDevice 0 -1"},
        {"tavik.compare(16, 31)", "compare(16,31)...", "compareDevice 16 32"},
        {"tavik.read(0, -1)", "read(0,-1)...", "readDevice 0 -1"},
        // reload passes both values unchanged: the end is to + 1 once, in the layer.
        {"tavik.reload(0, 0x10)", "reload(0,16)...", "fileLoadSave 1 1 0x0 0x11 0x0 data.hex rb 5"},
        {"tavik.dataFitCheck()", "dataFitCheck()...", "dataFitCheck"},
        {"tavik.blankCheck()", "blankCheck()...", "blankCheck"},
        {"tavik.checkTest()", "checkTest()...", "checkTestVectors"},
    };
    withChip();
    for (const Case& c : cases) {
        engine.calls.clear();
        console.clear();
        EXPECT_EQ(run(c.code), "") << c.code;
        EXPECT_EQ(engine.calls, Lines{c.call}) << c.code;
        EXPECT_EQ(console, Lines{c.echo}) << c.code;
    }
    // The name of the latest command stays available after the run, here that of the last case.
    EXPECT_EQ(scriptCommandName(), "checkTest");
    EXPECT_EQ(stops, 0);
}

TEST_F(ProgExeTest, ReadReloadAndLoadRefreshTheViews)
{
    setMainFileName("data.hex");
    withChip();
    for (const char* code : {"tavik.read(0, -1)", "tavik.reload(0, -1)", "tavik.load('d.hex', 0, -1, 0, true)"}) {
        // Emptied for each call, so the count of one proves that the call itself sent a single
        // refresh.
        frame.clear();
        EXPECT_EQ(run(code), "");
        EXPECT_EQ(sentOrPosted(UM_REFRESH_VIEWS).size(), 1u) << code;
    }
}

// The echo shows the argument as given, with -1 printed as 0xffffffff, while the engine gets the
// resolved end: the device size 0x8000, or 0x200 for a last address of 0x1FF. The final script
// argument arrives as the second number of the call, 1 for true and 0 for false.
TEST_F(ProgExeTest, LoadToMinusOneEchoesItAndLoadsToTheDeviceEnd)
{
    withChip();
    EXPECT_EQ(run("tavik.load('data.hex', 0, -1, 0, true)"), "");
    EXPECT_EQ(console, Lines{"load(\"data.hex\",0x0,0xffffffff,0x0,true)..."});
    EXPECT_EQ(engine.calls, Lines{"fileLoadSave 1 1 0x0 0x8000 0x0 data.hex rb 5"});

    engine.calls.clear();
    console.clear();
    EXPECT_EQ(run("tavik.load('sub/f.bin', 0x100, 0x1FF, 0x2000, false)"), "");
    EXPECT_EQ(console, Lines{"load(\"sub/f.bin\",0x100,0x1ff,0x2000,false)..."});
    EXPECT_EQ(engine.calls, Lines{"fileLoadSave 1 0 0x100 0x200 0x2000 sub/f.bin rb 5"});
}

TEST_F(ProgExeTest, AFailedLoadPrintsItsErrorAndStops)
{
    withChip();
    engine.failing["fileLoadSave"] = -1;
    // Four backslashes in C++ are two in the script and one in the file name, which is what the
    // echo prints.
    EXPECT_EQ(run("tavik.load('C:\\\\x.hex', 0, -1, 0, true); tavik.program(0, -1)"), "Error: Interrupted");
    EXPECT_EQ(console, (Lines{"load(\"C:\\x.hex\",0x0,0xffffffff,0x0,true)...", "load(\"C:\\x.hex\") - err"}));
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(engine.calls.size(), 1u) << "nothing runs after the stop";
    EXPECT_TRUE(progExe().runFailed());
}

// The echo and the command name are set before the chip is checked, so both are present although
// nothing was loaded. Unlike the operations in the next test, load adds its own error line after
// the chip message.
TEST_F(ProgExeTest, LoadWithoutChipSaysSoAndLoadsNothing)
{
    EXPECT_EQ(run("tavik.load('data.hex', 0, -1, 0, true)"), "Error: Interrupted");
    EXPECT_EQ(console, (Lines{"load(\"data.hex\",0x0,0xffffffff,0x0,true)...", "Chip is not set",
                              "load(\"data.hex\") - err"}));
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_EQ(scriptCommandName(), "load");
}

TEST_F(ProgExeTest, ChipCheckSkipsEveryDeviceOperation)
{
    for (const char* code : {"tavik.program(0, -1)", "tavik.compare(0, -1)", "tavik.reload(0, -1)",
                             "tavik.read(0, -1)", "tavik.dataFitCheck()", "tavik.blankCheck()", "tavik.erase()",
                             "tavik.programProtect()", "tavik.unprotectAll()", "tavik.programSecret()",
                             "tavik.configData([1])", "tavik.checkTest()"}) {
        console.clear();
        stops = 0;
        EXPECT_EQ(run(code), "Error: Interrupted") << code;
        // Exactly two lines: the echo, then the refusal. reload is in the list too, and here it
        // prints no error line of its own.
        ASSERT_EQ(console.size(), 2u) << code;
        EXPECT_EQ(console[1], "Chip is not set") << code;
        EXPECT_EQ(stops, 1) << code;
    }
    EXPECT_TRUE(engine.calls.empty());
    // A skipped operation leaves -1 as its result, so it counts as a failure and not as an
    // operation that did nothing.
    EXPECT_EQ(engineCtx().opResultCode, -1);
}

// These three calls work without a chip. The two encryption units set here appear as a length of
// 32 in the file load, and only programEncrypt reaches the engine.
TEST_F(ProgExeTest, OperationsWithoutChipCheck)
{
    devCtx().encUnits = 2;
    engine.dataBytes = 4;
    EXPECT_EQ(run("tavik.loadEncryptArray('key.bin'); tavik.programEncrypt(); tavik.deviceParams({vcp: 5})"), "");
    EXPECT_EQ(console, (Lines{"loadEncryptArray(key.bin)...", "programEncrypt()...", "deviceParams()"}));
    EXPECT_EQ(device.log, (Lines{"loadEncryptFile key.bin 32", "paramsFromText vcp=05.00", "no_par"}));
    EXPECT_EQ(engine.calls, Lines{"miscwr 7 interactive"});
    EXPECT_EQ(stops, 0);
}

TEST_F(ProgExeTest, AFailingOperationStopsTheScript)
{
    struct Case {
        const char* code;
        // The engine call that is made to fail; empty when the failure comes from the device's
        // encryption file load instead.
        const char* failing;
        const char* command;
    } cases[] = {
        {"tavik.program(0, -1); tavik.compare(0, -1)", "programDevice", "program"},
        {"tavik.compare(0, -1); tavik.program(0, -1)", "compareDevice", "compare"},
        {"tavik.dataFitCheck(); tavik.program(0, -1)", "dataFitCheck", "dataFitCheck"},
        {"tavik.erase(); tavik.program(0, -1)", "miscwr", "erase"},
        {"tavik.loadEncryptArray('k'); tavik.program(0, -1)", "", "loadEncryptArray"},
    };
    for (const Case& c : cases) {
        // A failure sticks to the run, so each case needs a new one for its runFailed() check to
        // mean anything.
        progExe().beginScript();
        withChip();
        engine.calls.clear();
        engine.failing.clear();
        if (*c.failing)
            engine.failing[c.failing] = 1;
        // Failing the device only in the case without an engine name gives each case a single
        // cause.
        device.encryptResult = *c.failing ? 0 : -1;
        stops = 0;
        EXPECT_EQ(run(c.code), "Error: Interrupted") << c.code;
        EXPECT_EQ(stops, 1) << c.code;
        // One call for the cases that fail in the engine, none for loadEncryptArray, which fails
        // before any engine call.
        EXPECT_LE(engine.calls.size(), 1u) << c.code << ": nothing after the failure";
        EXPECT_EQ(scriptCommandName(), c.command);
        EXPECT_TRUE(progExe().runFailed()) << c.code;
    }
}

TEST_F(ProgExeTest, ARunThatFailedStaysFailed)
{
    withChip();
    engine.failing["programDevice"] = -1;
    // Called directly, because a script would be stopped by the first failure and never get to
    // compare.
    progExe().program(0, -1);
    engine.failing.clear();
    progExe().compare(0, -1);  // a later success does not clear the failure
    // The result code belongs to the last operation and is 0 again; the failure of the run is kept
    // apart from it.
    EXPECT_EQ(engineCtx().opResultCode, 0);
    EXPECT_TRUE(progExe().runFailed());
    progExe().beginScript();
    EXPECT_FALSE(progExe().runFailed());
}

TEST_F(ProgExeTest, AFailedReloadPrintsItsErrorLine)
{
    withChip();
    // No file was loaded before: the layer refuses the reload.
    EXPECT_EQ(run("tavik.reload(0, -1)"), "Error: Interrupted");
    // The error line of reload repeats its two addresses, whereas that of load names the file.
    EXPECT_EQ(console.back(), "reload(0,-1) - err");
    EXPECT_EQ(stops, 1);
}

// The object is turned into parameter text before it reaches the device: 5.5 becomes 05.50 and 8
// becomes 08.00, while ivcc stays a whole number. The unknown key zzz is left out, and the second
// call carries only its own key.
TEST_F(ProgExeTest, DeviceParamsGoThroughTheParameterText)
{
    TraceCapture trace;
    EXPECT_EQ(run("tavik.deviceParams({vcp: 5.5, zzz: 1, ivcc: 120}); tavik.deviceParams({tim1: 8})"), "");
    EXPECT_EQ(device.log, (Lines{"paramsFromText vcp=05.50,ivcc=120", "no_par", "paramsFromText tim1=08.00",
                                 "no_par"}));
    EXPECT_NE(trace.text().find("CScrptObject0::deviceParams() params=vcp=05.50,ivcc=120\n"), std::string::npos);
}

TEST_F(ProgExeTest, ParametersComeBackAtTheEndOfTheRun)
{
    // Set before beginScript() because that call remembers the text to restore; the one in SetUp
    // came too early to see it.
    device.params = "vcp=05.00,tim=100";
    progExe().beginScript();
    EXPECT_EQ(run("tavik.deviceParams({vcp: 6.25})"), "");
    // The new text replaces the old one entirely, so tim is gone as well until endScript() puts
    // both values back.
    EXPECT_EQ(device.params, "vcp=06.25");
    progExe().endScript();
    EXPECT_EQ(device.params, "vcp=05.00,tim=100");
    EXPECT_EQ(device.log.back(), "paramsFromText vcp=05.00,tim=100");
}

TEST_F(ProgExeTest, ConfigDataFillsTheConfigurationBufferOnly)
{
    devCtx().cfgSize = 2;
    devCtx().allocCfgBuf();  // 2 data bytes, then 2 mask bytes of 0
    withChip();
    EXPECT_EQ(run("tavik.configData([0x12, 0x34, 0x56])"), "");
    // The third value exceeds the configured size and is dropped, leaving the two mask bytes
    // untouched.
    EXPECT_EQ(exectest::hexBytes(devCtx().cfgBuf), "12 34 00 00");
    EXPECT_EQ(console, Lines{"configData()..."});
    // The recorded command name differs from the script member and from the echo, which both say
    // configData.
    EXPECT_EQ(scriptCommandName(), "setConfigData");
    EXPECT_TRUE(engine.calls.empty()) << "nothing is programmed";
}

TEST_F(ProgExeTest, UnprotectAll)
{
    engine.dataBytes = 1;
    withChip();
    EXPECT_EQ(run("tavik.unprotectAll()"), "");
    // This call goes out without the interactive mark that the erase and protect calls carry.
    EXPECT_EQ(engine.calls, Lines{"miscwr 5"});
    EXPECT_EQ(console, Lines{"unprotectAll()..."});
}

TEST_F(ProgExeTest, KnownChipIsSelectedAndAnnounced)
{
    EXPECT_EQ(run("tavik.chip = 'PIC16F84A'"), "");
    EXPECT_EQ(console, Lines{"chip = \"PIC16F84A\""});
    // The device is chosen by its index in the list of names, and the same 2 returns in both
    // parameters of the notice below.
    EXPECT_EQ(device.log, Lines{"select 2"});
    EXPECT_TRUE(progExe().chipSet());
    const auto changed = sentOrPosted(UM_CHIP_CHANGED);
    ASSERT_EQ(changed.size(), 1u);
    // The kind is checked because a post does not wait for the receiver, whereas a send would.
    EXPECT_EQ(changed[0].kind, "post");
    EXPECT_EQ(changed[0].wParam, 2u);
    EXPECT_EQ(changed[0].lParam, 2);
    EXPECT_EQ(progExe().getChip(), "PIC16F84A");
    EXPECT_EQ(tavik.chip().toStdString(), "PIC16F84A");
    EXPECT_EQ(scriptCommandName(), "set chip");
}

TEST_F(ProgExeTest, NoChipChangeNoticeWhileTheModeWordIsSet)
{
    // In mode 0 the second argument is kept as the mode word. While it is not zero the chip is
    // still selected, but the main window is not told; endScript() sets it back to 0.
    tavik.setExecMode(0, 0x1234);
    EXPECT_EQ(progExe().modeWord(), 0x1234u);
    EXPECT_EQ(run("tavik.chip = '27C256'"), "");
    EXPECT_TRUE(progExe().chipSet());
    EXPECT_TRUE(sentOrPosted(UM_CHIP_CHANGED).empty());
    progExe().endScript();
    EXPECT_EQ(progExe().modeWord(), 0u);
}

TEST_F(ProgExeTest, UnknownChipStopsWithItsConsoleLine)
{
    EXPECT_EQ(run("tavik.chip = 'NOPE'; tavik.program(0, -1)"), "Error: Interrupted");
    EXPECT_EQ(console, (Lines{"chip = \"NOPE\"", "Unknown chip name NOPE"}));
    EXPECT_FALSE(progExe().chipSet());
    // The name is refused before any device is selected, so the device log stays empty.
    EXPECT_TRUE(device.log.empty());
    EXPECT_EQ(engineCtx().opResultCode, -1);
    EXPECT_EQ(scriptCommandName(), "set chip");

    // Window mode puts the name on its own line.
    g_consoleMode = false;
    // Clears the lines of the first run, so that the different layout of the window text is
    // compared alone.
    console.clear();
    EXPECT_EQ(run("tavik.chip = 'NOPE'"), "Error: Interrupted");
    EXPECT_EQ(console, Lines{"Unknown chip name\nNOPE"});
}

TEST_F(ProgExeTest, ANameTheCodePageCannotHoldMatchesNoDevice)
{
    // The character outside the code page turns into a question mark, so this entry equals the
    // converted name exactly. The lookup must still refuse it, or a script would program a device
    // it never named.
    device.names.push_back("27C256?");
    EXPECT_EQ(run("tavik.chip = '27C256\u4e2d'"), "Error: Interrupted");
    EXPECT_EQ(console, (Lines{"chip = \"27C256?\"", "Unknown chip name 27C256?"}));
}

TEST_F(ProgExeTest, AreaGettersWithoutMainWindowAreTrue)
{
    EXPECT_EQ(run("if (!(tavik.isMain && tavik.isConfig && tavik.isEeprom)) throw 'false'"), "");
    EXPECT_TRUE(frame.empty()) << "no window, nothing asked";
    // The outcome of the script is not checked here; what matters is that no write was attempted.
    run("tavik.isEeprom = false");
    EXPECT_TRUE(areaWrites.empty()) << "no window, nothing written";
}

// The three areas share one number: 1 for config, 2 for EEPROM, 4 for main. A setter reads the
// current flags, changes its own bit and writes all of them back, so 7 with isEeprom set to false
// gives 5, and 5 with isMain set to false gives 1.
TEST_F(ProgExeTest, AreaSettersReplaceOneFlag)
{
    struct Case {
        intptr_t boxes;
        const char* code;
        uintptr_t written;
    } cases[] = {
        {0, "tavik.isEeprom = true", 2},  {7, "tavik.isEeprom = false", 5}, {0, "tavik.isMain = true", 4},
        {0, "tavik.isConfig = true", 1},  {7, "tavik.isConfig = false", 6}, {5, "tavik.isMain = false", 1},
    };
    for (const Case& c : cases) {
        mainWindow(c.boxes);
        areaWrites.clear();
        EXPECT_EQ(run(c.code), "") << c.code;
        EXPECT_EQ(areaWrites, std::vector<uintptr_t>{c.written}) << c.code;
    }
    // Only the EEPROM bit is set, so each getter is shown to look at its own bit.
    mainWindow(2);
    EXPECT_EQ(run("if (tavik.isMain || tavik.isConfig || !tavik.isEeprom) throw 'wrong'"), "");
}

TEST_F(ProgExeTest, MissingRequiredArgumentsAreScriptErrors)
{
    withChip();
    for (const char* code : {"tavik.program()", "tavik.program(1)", "tavik.load('a.hex', 0, -1)",
                             "tavik.loadEncryptArray()"})
        EXPECT_EQ(run(code), "Error: Insufficient arguments") << code;
    EXPECT_TRUE(engine.calls.empty());
    // These four accept a call without an argument, which the empty result confirms.
    EXPECT_EQ(run("tavik.configData(); tavik.deviceParams(); tavik.programProtect(); tavik.programSecret()"), "");
}

// Accepted values run from -2147483648 to 4294967295, so both the signed and the unsigned way of
// writing an address work; 4294967295 becomes -1. One step beyond either end is refused. Nothing
// is converted from another type: true, null and "511" are errors, although plain script
// arithmetic would turn them into numbers.
TEST_F(ProgExeTest, IntegerArgumentsTakeWholeNumbersOf32BitsOnly)
{
    // A refused argument is a TypeError naming the member and argument; the
    // executor is never reached (no echo, no call, no stop).
    struct Case {
        const char* code;
        const char* error;  // "" when accepted
        const char* call;   // accepted only
    } cases[] = {
        {"tavik.program(0, 0x1FF)", "", "programDevice 0 512"},
        {"tavik.read(0, 4294967295)", "", "readDevice 0 -1"},
        {"tavik.compare(-2147483648, 16)", "", "compareDevice -2147483648 17"},
        {"tavik.load('d.hex', 0x100, 0x1FF, 0, true)", "", "fileLoadSave 1 1 0x100 0x200 0x0 d.hex rb 5"},
        // undefined where an argument may be left out is leaving it out.
        {"tavik.erase(undefined)", "", "miscwr 1 interactive"},
        // A number written as a string is a string.
        {"tavik.program(0, '0x1FF')", "TypeError: program: to must be a whole number of 32 bits, not \"0x1FF\"", ""},
        {"tavik.read('0x1FF', -1)", "TypeError: read: from must be a whole number of 32 bits, not \"0x1FF\"", ""},
        {"tavik.compare(0, '511')", "TypeError: compare: to must be a whole number of 32 bits, not \"511\"", ""},
        {"tavik.load('d.hex', '0x1FF', -1, 0, true)",
         "TypeError: load: from must be a whole number of 32 bits, not \"0x1FF\"", ""},
        // A fraction addresses no byte.
        {"tavik.program(1.5, 16)", "TypeError: program: from must be a whole number of 32 bits, not 1.5", ""},
        {"tavik.read(0, 1.5)", "TypeError: read: to must be a whole number of 32 bits, not 1.5", ""},
        {"tavik.compare(0, 1.5)", "TypeError: compare: to must be a whole number of 32 bits, not 1.5", ""},
        {"tavik.load('d.hex', 0, -1, 1.5, true)",
         "TypeError: load: offset must be a whole number of 32 bits, not 1.5", ""},
        // No number at all.
        {"tavik.program(0, 'end')", "TypeError: program: to must be a whole number of 32 bits, not \"end\"", ""},
        {"tavik.program('abc', 1)", "TypeError: program: from must be a whole number of 32 bits, not \"abc\"", ""},
        {"tavik.read(0, null)", "TypeError: read: to must be a whole number of 32 bits, not null", ""},
        {"tavik.compare(NaN, 1)", "TypeError: compare: from must be a whole number of 32 bits, not NaN", ""},
        {"tavik.program(0, {})",
         "TypeError: program: to must be a whole number of 32 bits, not [object Object]", ""},
        {"tavik.program(0, undefined)",
         "TypeError: program: to must be a whole number of 32 bits, not undefined", ""},
        {"tavik.read(true, 1)", "TypeError: read: from must be a whole number of 32 bits, not true", ""},
        {"tavik.reload(0, 'abc')", "TypeError: reload: to must be a whole number of 32 bits, not \"abc\"", ""},
        // Past 32 bits.
        {"tavik.read(1e12, 2e12)", "TypeError: read: from must be a whole number of 32 bits, not 1000000000000", ""},
        {"tavik.read(0, 4294967296)", "TypeError: read: to must be a whole number of 32 bits, not 4294967296", ""},
        {"tavik.program(-2147483649, 0)",
         "TypeError: program: from must be a whole number of 32 bits, not -2147483649", ""},
        {"tavik.compare(0, Infinity)", "TypeError: compare: to must be a whole number of 32 bits, not Infinity",
         ""},
        {"tavik.load('d.hex', 0, 2e12, 0, true)",
         "TypeError: load: to must be a whole number of 32 bits, not 2000000000000", ""},
    };
    // With a chip set, a refusal can come only from the argument check and not from the chip
    // check.
    withChip();
    for (const Case& c : cases) {
        engine.calls.clear();
        console.clear();
        EXPECT_EQ(run(c.code), c.error) << c.code;
        if (*c.error) {
            EXPECT_TRUE(engine.calls.empty()) << c.code;
            EXPECT_TRUE(console.empty()) << c.code;
        } else {
            EXPECT_EQ(engine.calls, Lines{c.call}) << c.code;
        }
    }
    // A TypeError ends the script without going through the executor's stop, so the counter stays
    // at 0 even though many cases failed.
    EXPECT_EQ(stops, 0);
}

// The answer is inverted: true means that no version could be read from a programmer. The text
// passed in is left alone in both cases.
TEST_F(ProgExeTest, CheckProgrammerAnswersWhetherNoProgrammerAnswered)
{
    std::string text = "kept";
    device.version = true;
    EXPECT_FALSE(progExe().checkProgrammer(text));
    device.version = false;
    EXPECT_TRUE(progExe().checkProgrammer(text));
    EXPECT_EQ(text, "kept");
}

// --- the end of a run under the gang server ---------------------------------

class ProgExeGangTest : public ProgExeTest {
protected:
    void SetUp() override
    {
        // The base class selects console mode, so gang mode has to be set after it.
        ProgExeTest::SetUp();
        gangMode();
    }
};

TEST_F(ProgExeGangTest, APassingRunEndsWithScriptPass)
{
    EXPECT_EQ(run("tavik.chip = '27C256'; tavik.program(0, -1)"), "");
    // The verdict and the closing line are sent by endScript(), not by the last operation, so each
    // gang test has to call it before reading the pipe.
    progExe().endScript();
    EXPECT_EQ(pipeMessages(4), (Lines{"log:chip = \"27C256\"", "log:program(0,-1)...", "ctrl:Script pass",
                                      "nvsbl:End process"}));
}

// The error names the command that was current when the run failed, here the chip assignment. The
// detailed reason goes to the console and not to the pipe, and program() inside the block is not
// reached.
TEST_F(ProgExeGangTest, UnknownChipEndsWithSetChipError)
{
    EXPECT_EQ(run("with (tavik) { chip = 'NOPE'; program(0, -1); }"), "Error: Interrupted");
    progExe().endScript();
    EXPECT_EQ(console, Lines{"Unknown chip name NOPE"});
    EXPECT_EQ(pipeMessages(3), (Lines{"log:chip = \"NOPE\"", "err:set chip error", "nvsbl:End process"}));
}

TEST_F(ProgExeGangTest, MissingChipEndsWithTheSkippedCommandsError)
{
    EXPECT_EQ(run("tavik.program(0, -1)"), "Error: Interrupted");
    // The command name was stored before the chip check refused the call, so the verdict can name
    // program although it was skipped.
    progExe().endScript();
    EXPECT_EQ(console, Lines{"Chip is not set"});
    EXPECT_EQ(pipeMessages(3), (Lines{"log:program(0,-1)...", "err:program error", "nvsbl:End process"}));
}

TEST_F(ProgExeGangTest, ScriptErrorEndsWithScriptError)
{
    EXPECT_EQ(run("tavik.chip = '27C256'; tavik.program(0, -1)"), "");
    // The script itself passed; failRun() marks the run as failed from outside and puts its own
    // word in place of the last command name.
    progExe().failRun("script");
    progExe().endScript();
    // Index 2 follows the two echo lines and is where a passing run would have its pass message.
    EXPECT_EQ(pipeMessages(4).at(2), "err:script error");
}

// deviceParams makes no engine call and so leaves no new result of its own, which makes it the
// command most likely to pick up an old failure. beginScript() has to clear that before the second
// run.
TEST_F(ProgExeGangTest, AnEarlierRunsFailureDoesNotReachTheNextRun)
{
    engine.failing["programDevice"] = -1;
    EXPECT_EQ(run("tavik.chip = '27C256'; tavik.program(0, -1)"), "Error: Interrupted");
    progExe().endScript();
    ASSERT_EQ(pipeMessages(4).at(2), "err:program error");

    engine.failing.clear();
    progExe().beginScript();
    EXPECT_EQ(run("tavik.deviceParams({vcp: 5})"), "") << "deviceParams does not fail on an old result";
    progExe().endScript();
    // The pipe keeps the messages of both runs: four from the failed one, then three from the
    // passing one.
    EXPECT_EQ(pipeMessages(7), (Lines{"log:chip = \"27C256\"", "log:program(0,-1)...", "err:program error",
                                      "nvsbl:End process", "log:deviceParams()", "ctrl:Script pass",
                                      "nvsbl:End process"}));
}

}  // namespace
