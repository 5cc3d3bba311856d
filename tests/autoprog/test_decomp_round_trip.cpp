// A built script recorded back into actions: the recording executor must
// give the same actions, in order, with the same parameters, and tell the
// dialog the chip and areas the script sets.
#include "autoprog/prg_commands.h"

#include <QJSEngine>
#include <gtest/gtest.h>

#include "autoprog/autoprog_device.h"
#include "autoprog/script_builder.h"
#include "common/hooks.h"
#include "common/settings_vars.h"
#include "common/um_codes.h"
#include "script/decomp_prog.h"
#include "script/script_exec_env.h"
#include "script/tavik_object.h"
#include "tests/autoprog/fake_device.h"

namespace {

// The fixture joins the two halves of the round trip. The builder takes its actions from the
// advanced list through a hook, and the recorder makes new ones through createPrgCommand and
// reports chip and areas through sendDecomp.
class DecompRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetAutoprogHooks();
        resetScriptExecState();
        autoprogHooks().advancedList = [this] { return &advanced; };
        // Recording needs this factory to turn the calls of a script back into action objects.
        hooks().createPrgCommand = createPrgCommand;
        scriptExecHooks().sendDecomp = [this](quintptr, unsigned code, uintptr_t w, intptr_t) -> intptr_t {
            // For the chip message the word parameter carries the address of a std::string, so it
            // is copied into the log at once. Other codes carry a plain number and are logged as
            // "code value".
            notices.push_back(code == UM_DECOMP_CHIP ? "chip " + *reinterpret_cast<const std::string*>(w)
                                                     : std::to_string(code) + " " + std::to_string(w));
            return 0;
        };
        optAutoprogAdv = 1;
    }
    void TearDown() override
    {
        resetScriptExecState();
        resetAutoprogHooks();
    }

    template <class T>
    T& add(int id)
    {
        // T must be the class createPrgCommand builds for this id, because the cast result is used
        // without a check. The list keeps the pointer, so the reference stays good while the
        // action is in it.
        advanced.push_back(createPrgCommand(id));
        return *dynamic_cast<T*>(advanced.back());
    }

    // The script text of each action, as one build writes it.
    static std::vector<std::string> texts(const std::vector<IPrgCommand*>& actions)
    {
        // beginScript runs over all actions before the first toScript. It sets the array counter
        // back to 0, so mixing the two loops would start the numbering again at each such action
        // and the texts would not match one build.
        for (IPrgCommand* a : actions)
            a->beginScript();
        std::vector<std::string> out;
        for (IPrgCommand* a : actions)
            out.push_back(std::to_string(a->descriptor()->id) + ": " + a->toScript());
        return out;
    }

    // Runs the text with "tavik" recording.
    void record(const std::string& text)
    {
        CScrptObject0 tavik;
        tavik.setExecMode(1, 42);
        decompProg().beginScript();
        QJSEngine js;
        js.globalObject().setProperty(QStringLiteral("tavik"), js.newQObject(&tavik));
        // The object lives on the stack and has no parent. Without this call the engine would take
        // it as its own and could delete it during garbage collection or shutdown.
        QJSEngine::setObjectOwnership(&tavik, QJSEngine::CppOwnership);
        const QJSValue r = js.evaluate(QString::fromStdString(text));
        ASSERT_FALSE(r.isError()) << r.toString().toStdString() << "\n" << text;
        decompProg().endScript();
    }

    FakeDevice device;
    ptrlist<IPrgCommand> advanced;
    std::vector<std::string> notices;
};

TEST_F(DecompRoundTripTest, RecordingABuiltScriptGivesTheSameActions)
{
    device.erase = 0x60;
    auto& erase = add<CEraseCommand>(PRG_ERASE);
    erase.bytes()[0] = 0xF5;
    erase.bytes()[1] = 0x0F;
    // The count is in bits: 12 bits round up to 2 bytes, so both values above reach the script.
    erase.accept(12);
    add<CPrgCommandBase>(PRG_BLANK_CHECK);
    add<CProtectCommand>(PRG_PROTECT).acceptAll();
    auto& protect = add<CProtectCommand>(PRG_PROTECT);
    protect.bytes()[0] = 0x06;
    protect.accept(3);
    auto& load = add<CLoadCommand>(PRG_LOAD);
    // A backslash and a quote both need escaping in the script, so this name comes back whole only
    // if writing and reading agree.
    load.setFile("sub\\a\"b.hex");
    load.range().from = 0x10;
    // The script holds this end address as -1, and recording must turn it back into the same
    // 32-bit value.
    load.range().to = 0xFFFFFFFF;
    load.range().offset = 0x200;
    load.range().init = 0;
    // The texts are in the form the recorder gives to numbers, lower-case hex with 0x, so they can
    // match letter by letter. An empty text is written as -1, which also reads back as -1.
    add<CWriteCommand>(PRG_PROGRAM).setTexts("0x100", "0x1ff");
    add<CCompareCommand>(PRG_COMPARE).setTexts("", "");
    add<CReloadCommand>(PRG_RELOAD).setTexts("0x0", "");
    add<CReadCommand>(PRG_READ).setTexts("0x20", "0x7fff");
    add<CPrgCommandBase>(PRG_DATA_FIT_CHECK);
    add<CPrgCommandBase>(PRG_CHECK_TEST);
    add<CLoadEncryptCommand>(PRG_LOAD_ENCRYPT).setFile("key.bin");
    add<CProgramEncryptCommand>(PRG_PROGRAM_ENCRYPT);
    auto& secret = add<CSecretCommand>(PRG_SECRET);
    secret.bytes()[0] = 0x03;
    secret.accept(2);
    add<CDeviceParamCommand>(PRG_DEVICE_PARAMS).setParamText("vcp=05.00,ivcc=000,tim=100");

    std::string text;
    const MemAreas areas{true, false, true};  // main and EEPROM, no configuration
    ASSERT_EQ(buildScript(&text, areas, "27C256"), 0);
    const std::vector<std::string> built = texts(advanced);

    record(text);
    // Just the pointers are copied; the actions still belong to the recorder's list and must not
    // be deleted here.
    const std::vector<IPrgCommand*> recorded(decompProg().actions().begin(), decompProg().actions().end());
    ASSERT_EQ(recorded.size(), built.size());
    std::vector<std::string> again = texts(recorded);
    // The parameters come back as the scaled items of the script's numbers:
    // the same values, tim with its fraction.
    ASSERT_EQ(recorded.back()->descriptor()->id, PRG_DEVICE_PARAMS);
    EXPECT_EQ(dynamic_cast<CDeviceParamCommand&>(*recorded.back()).paramText(), "vcp=05.00,ivcc=0,tim=100.00");
    // 100 was typed without a fraction but is recorded as 100.00. This one known difference is put
    // back (10 characters) so that all other texts can be compared exactly.
    again.back().replace(again.back().find("tim=100.00"), 10, "tim=100");
    EXPECT_EQ(again, built) << text;
    // The notices follow the order of the script's header: chip, configuration, main, EEPROM.
    // Configuration is reported too, with 0, though it is off.
    EXPECT_EQ(notices, (std::vector<std::string>{"chip 27C256", std::to_string(UM_DECOMP_CONFIG) + " 0",
                                                 std::to_string(UM_DECOMP_MAIN) + " 1",
                                                 std::to_string(UM_DECOMP_EEPROM) + " 1"}));
    EXPECT_EQ(decompProg().notifyWindow(), 0u) << "the end of the run lets the window go";
}

TEST_F(DecompRoundTripTest, TheSimpleSelectionRecordsAsItsActions)
{
    device.erase = 0x20;
    aprgErDev = aprgProgram = aprgCmp = 1;
    // With the advanced mode off the empty advanced list is not used; the actions come from the
    // three settings above.
    optAutoprogAdv = 0;
    std::string text;
    ASSERT_EQ(buildScript(&text, MemAreas{true, true, true}, "27C256"), 0);
    record(text);
    std::vector<int> ids;
    for (IPrgCommand* a : decompProg().actions())
        ids.push_back(a->descriptor()->id);
    EXPECT_EQ(ids, (std::vector<int>{PRG_ERASE, PRG_PROGRAM, PRG_COMPARE})) << text;
}

}  // namespace
