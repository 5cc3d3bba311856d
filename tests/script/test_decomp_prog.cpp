/*
 * Runs script code through the tavik object in mode 1 and checks that operations are written down
 * as actions instead of being performed. Two hooks carry the results out: one builds
 * RecordedAction objects that keep their parameters as text, the other collects the notices meant
 * for a window. The action list belongs to decompProg(), not to the fixture, so SetUp installs the
 * hooks first and then calls beginScript() to start from an empty list. Setters produce notices
 * and no actions, and configData writes the configuration buffer directly.
 */
#include "script/decomp_prog.h"

#include <gtest/gtest.h>

#include "buffers/device_context.h"
#include "common/hooks.h"
#include "common/prg_command.h"
#include "common/um_codes.h"
#include "script/prg_command_args.h"
#include "script/prog_exe.h"
#include "script/script_exec_env.h"
#include "script/tavik_object.h"
#include "tests/script/exec_fixture.h"

namespace {

using exectest::ExecTest;
using Lines = std::vector<std::string>;

// An action that writes down what setParams gave it.
class RecordedAction : public IPrgCommand {
public:
    explicit RecordedAction(int id) : m_descr{id, "", ""}, text(std::to_string(id)) {}

    void beginScript() override {}
    std::string toScript() override { return {}; }
    void editParams() override {}
    // Three outcomes stay distinguishable in the text: a null pointer, an argument object left at
    // its defaults, and real parameters. The text is appended to, so a second call on the same
    // action would show up in the comparison.
    void setParams(const PrgCommandArgs* args) override
    {
        if (!args) {
            text += " null";
            return;
        }
        // unprotectAll and programProtect share id 8, and this test tells them apart: the first
        // gives "8 novalue", the second a full line with its value bytes.
        if (!args->hasValue && args->bytes.empty() && args->paramText.empty() && args->file.empty() &&
            args->from == -1 && args->to == -1) {
            text += " novalue";
            return;
        }
        text += " " + std::to_string(args->from) + " " + std::to_string(args->to) + " " +
                std::to_string(args->offset) + " " + (args->init ? "init" : "noinit") + " [" + args->file + "]";
        // The value part depends on hasValue, not on the bytes, so erase() without an argument
        // still shows value{}{} while loadEncryptArray shows no value part.
        if (args->hasValue)
            text += " value{" + exectest::hexBytes(args->bytes) + "}{" + args->paramText + "}";
    }
    IPrgCommand* clone() const override { return new RecordedAction(*this); }
    const PrgCommandDescr* descriptor() const override { return &m_descr; }
    bool hasParams() const override { return true; }
    std::string paramsCaption() const override { return {}; }

private:
    PrgCommandDescr m_descr;

public:
    std::string text;
};

// A window notice with its payload already turned into text, so nothing here points into the
// sender's memory.
struct Notice {
    quintptr window;
    unsigned code;
    std::string payload;
};

class DecompProgTest : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        consoleMode();
        hooks().createPrgCommand = [](int id) -> IPrgCommand* { return new RecordedAction(id); };
        // For UM_DECOMP_CHIP w is the address of a string, which is copied during the call. The
        // other codes carry the number itself, so false is stored as "0".
        scriptExecHooks().sendDecomp = [this](quintptr window, unsigned code, uintptr_t w, intptr_t) -> intptr_t {
            const std::string payload =
                code == UM_DECOMP_CHIP ? *reinterpret_cast<const std::string*>(w) : std::to_string(w);
            notices.push_back({window, code, payload});
            return 0;
        };
        // Mode 1 selects the recording executor; the second argument is the window to notify, and
        // 0 means none.
        tavik.setExecMode(1, 0);
        decompProg().beginScript();
    }

    std::string run(const std::string& code) { return runScript(&tavik, code); }

    Lines recorded() const
    {
        Lines out;
        // The downcast relies on the createPrgCommand hook from SetUp having built the actions in
        // the list.
        for (IPrgCommand* c : decompProg().actions())
            out.push_back(static_cast<RecordedAction*>(c)->text);
        return out;
    }

    CScrptObject0 tavik;
    std::vector<Notice> notices;
};

// All cases run into one list, so the final comparison checks the order as well. Some values
// change on the way: 0xFFFFFFFF is recorded as -1, true becomes byte FF, and the number 0x0F
// becomes four bytes, lowest first.
TEST_F(DecompProgTest, EveryCallBecomesItsAction)
{
    struct Case {
        const char* code;
        const char* action;
    } cases[] = {
        {"tavik.program(0, 255)", "4 0 255 0 init []"},
        {"tavik.compare(16, -1)", "6 16 -1 0 init []"},
        {"tavik.reload(0, 0xFFFFFFFF)", "2 0 -1 0 init []"},
        {"tavik.read(1, 2)", "13 1 2 0 init []"},
        {"tavik.dataFitCheck()", "3 null"},
        {"tavik.blankCheck()", "1 null"},
        {"tavik.load('sub/f.hex', 1, -1, 3, false)", "15 1 -1 3 noinit [sub/f.hex]"},
        {"tavik.erase([1, 2])", "0 -1 -1 0 init [] value{01 02}{}"},
        {"tavik.erase()", "0 -1 -1 0 init [] value{}{}"},
        {"tavik.programProtect([5, true])", "8 -1 -1 0 init [] value{05 FF}{}"},
        {"tavik.unprotectAll()", "8 novalue"},
        {"tavik.programSecret(0x0F)", "10 -1 -1 0 init [] value{0F 00 00 00}{}"},
        {"tavik.deviceParams({vcp: 5.5, ivcc: 120})", "12 -1 -1 0 init [] value{}{vcp=05.50,ivcc=120}"},
        {"tavik.loadEncryptArray('key.bin')", "14 -1 -1 0 init [key.bin]"},
        {"tavik.programEncrypt()", "9 null"},
        {"tavik.checkTest()", "7 null"},
    };
    Lines expected;
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.code), "") << c.code;
        expected.push_back(c.action);
    }
    EXPECT_EQ(recorded(), expected);
    EXPECT_TRUE(engine.calls.empty()) << "nothing is performed";
    EXPECT_TRUE(console.empty()) << "nothing is echoed";
    EXPECT_TRUE(device.log.empty());
    EXPECT_EQ(stops, 0);
}

TEST_F(DecompProgTest, ARefusedArgumentRecordsNothing)
{
    EXPECT_EQ(run("tavik.program(0, 'end')"), "TypeError: program: to must be a whole number of 32 bits, not \"end\"");
    EXPECT_EQ(run("tavik.load('f.hex', 0, -1, 1e12, true)"),
              "TypeError: load: offset must be a whole number of 32 bits, not 1000000000000");
    EXPECT_TRUE(recorded().empty());
}

// The same script runs with no window, with window 77 and after endScript(), so only the window
// decides whether notices appear. The 0 assigned to isEeprom arrives as a plain false.
TEST_F(DecompProgTest, NoticesGoOnlyToASetWindow)
{
    const char* code = "with (tavik) { chip = '27C256'; isMain = false; isConfig = true; isEeprom = 0; }";
    EXPECT_EQ(run(code), "");
    EXPECT_TRUE(notices.empty());

    tavik.setExecMode(1, 77);
    EXPECT_EQ(run(code), "");
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_EQ(notices[0].window, 77u);
    EXPECT_EQ(notices[0].code, UM_DECOMP_CHIP);
    EXPECT_EQ(notices[0].payload, "27C256");
    EXPECT_EQ(notices[1].code, UM_DECOMP_MAIN);
    EXPECT_EQ(notices[1].payload, "0");
    EXPECT_EQ(notices[2].code, UM_DECOMP_CONFIG);
    EXPECT_EQ(notices[2].payload, "1");
    EXPECT_EQ(notices[3].code, UM_DECOMP_EEPROM);
    EXPECT_EQ(notices[3].payload, "0");
    EXPECT_TRUE(recorded().empty()) << "settings are not actions";

    // endScript() forgets the window, which is why the third run leaves the count at 4.
    decompProg().endScript();
    EXPECT_EQ(decompProg().notifyWindow(), 0u);
    EXPECT_EQ(run(code), "");
    EXPECT_EQ(notices.size(), 4u);
}

TEST_F(DecompProgTest, GettersAnswerNothing)
{
    EXPECT_EQ(run("if (tavik.chip !== '' || tavik.isMain || tavik.isConfig || tavik.isEeprom) throw 'set'"), "");
    std::string text;
    EXPECT_FALSE(decompProg().checkProgrammer(text));
}

TEST_F(DecompProgTest, BeginEmptiesTheActionsConfigDataWritesTheBuffer)
{
    EXPECT_EQ(run("tavik.program(0, -1)"), "");
    ASSERT_EQ(recorded().size(), 1u);
    decompProg().beginScript();
    EXPECT_TRUE(recorded().empty());

    // A size of 2 allocates four bytes, two of data and two of mask. The third value of the script
    // has no room and is dropped, and the mask stays 00.
    devCtx().cfgSize = 2;
    devCtx().allocCfgBuf();
    EXPECT_EQ(run("tavik.configData([1, 2, 3])"), "");
    EXPECT_EQ(exectest::hexBytes(devCtx().cfgBuf), "01 02 00 00");
    EXPECT_TRUE(recorded().empty());
}

TEST_F(DecompProgTest, ModeZeroPerformsAgain)
{
    tavik.setExecMode(0, 0);
    EXPECT_EQ(run("tavik.program(0, -1)"), "Error: Interrupted") << "no chip set: the performing check";
    EXPECT_TRUE(recorded().empty());
    // Mode 7 is unknown, so the executor chosen by the mode 0 call above stays selected.
    tavik.setExecMode(7, 0);
    EXPECT_EQ(tavik.executor(), static_cast<IScriptExecute*>(&progExe())) << "other modes change nothing";
}

}  // namespace
