/*
 * Runs buildScript over whole action lists and compares the text with golden files or exact
 * strings. A build checks the chip name, writes the header with chip and areas, then lets the
 * actions add their lines. These come from the advanced list or from the ticked boxes, depending
 * on optAutoprogAdv. With a string pointer the result goes there; with null the save dialog hook
 * picks a file. The last tests cover the settings behind the boxes and a stored list loaded
 * through COptions.
 */
#include "autoprog/script_builder.h"

#include <QJSEngine>
#include <QJSValue>
#include <QString>
#include <gtest/gtest.h>

#include "autoprog/autoprog_device.h"
#include "autoprog/prg_commands.h"
#include "common/atomic_file.h"
#include "common/hooks.h"
#include "common/options.h"
#include "common/settings_vars.h"
#include "platform/settings_backend.h"
#include "script/prg_command_args.h"
#include "tests/autoprog/fake_device.h"
#include "tests/support/temp_dir.h"

namespace {

std::string golden(const std::string& name)
{
    return readFileBytes(std::string(ZEL_SOURCE_DIR) + "/tests/golden/" + name);
}

// The fixture supplies the advanced list through its hook and collects message boxes as "text
// icon" strings, so a test can check both without a window.
class BuilderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetAutoprogHooks();
        autoprogHooks().advancedList = [this] { return &advanced; };
        // The closure refers to this fixture's list, so it is of use only while the fixture lives;
        // SetUp installs a new one for each test.
        hooks().showBox = [this](const std::string& text, unsigned icon) {
            boxes.push_back(text + " " + std::to_string(icon));
        };
    }
    void TearDown() override { resetAutoprogHooks(); }

    // Builds with the advanced list.
    std::string build(const MemAreas& areas, const std::string& chip)
    {
        optAutoprogAdv = 1;
        std::string text;
        EXPECT_EQ(buildScript(&text, areas, chip), 0);
        return text;
    }
    template <class T>
    T& add(int id)
    {
        // The id selects the class that is created and T must match it, as the cast is
        // dereferenced at once.
        advanced.push_back(createPrgCommand(id));
        return *dynamic_cast<T*>(advanced.back());
    }

    FakeDevice device;
    ptrlist<IPrgCommand> advanced;
    std::vector<std::string> boxes;
    // The fields are main, configuration, EEPROM in this order, while the script header writes
    // configuration first.
    const MemAreas mainOnly{true, false, false};
};

TEST_F(BuilderTest, SimpleSelectionOnAConfigurationDevice)
{
    device.config = {0x3F, 0x0A};
    device.erase = 0x20;  // erase, but no choice
    // Three boxes are ticked in the simple mode; no list entry is added. The dialog's save test
    // expects the same golden file, so both ways must give the same bytes.
    aprgErDev = aprgProgram = aprgCmp = 1;
    std::string text;
    ASSERT_EQ(buildScript(&text, MemAreas{true, true, false}, "PIC16F84"), 0);
    EXPECT_EQ(text, golden("autoprog_simple.js"));
}

TEST_F(BuilderTest, EraseFamilyArraysAreNumberedAcrossActions)
{
    device.erase = 0x60;
    auto& erase = add<CEraseCommand>(PRG_ERASE);
    erase.bytes()[0] = 0xF5;
    erase.bytes()[1] = 0x0F;
    // 12 bits fill 2 bytes and the 3 bits of the protection below fill 1. The arrays get different
    // numbers because all actions of a build share one counter.
    erase.accept(12);
    auto& protect = add<CProtectCommand>(PRG_PROTECT);
    protect.bytes()[0] = 0x06;
    protect.accept(3);
    // No bits are accepted here, so this erase is written without an array. Together with
    // "unprotect all" below it shows how actions without data fit between numbered ones.
    add<CEraseCommand>(PRG_ERASE);
    add<CProtectCommand>(PRG_PROTECT).acceptAll();
    auto& secret = add<CSecretCommand>(PRG_SECRET);
    secret.bytes()[0] = 0x01;
    secret.accept(1);
    EXPECT_EQ(build(mainOnly, "AM29F010"), golden("autoprog_erase_arrays.js"));
}

TEST_F(BuilderTest, QuotedNamesCannotLeaveTheirString)
{
    auto& a = add<CLoadCommand>(PRG_LOAD);
    a.setFile("sub\\f.hex");
    auto& b = add<CLoadCommand>(PRG_LOAD);
    b.setFile("a\"b.hex");
    b.range().to = 0x7FFF;
    auto& c = add<CLoadCommand>(PRG_LOAD);
    // Unescaped, the quote in this name would close the string and the rest would run as a real
    // erase call. It has to stay plain text inside the argument.
    c.setFile("a\");erase();//.hex");
    c.range().from = 0x100;
    c.range().offset = 0x10;
    c.range().init = 0;
    // A raw line break may not stand inside a quoted JavaScript string, so control characters need
    // escapes as well.
    add<CLoadCommand>(PRG_LOAD).setFile("two\nlines\t\x01.hex");
    add<CLoadCommand>(PRG_LOAD);  // no file: no line
    add<CLoadEncryptCommand>(PRG_LOAD_ENCRYPT).setFile("keys\\k.bin");
    add<CLoadEncryptCommand>(PRG_LOAD_ENCRYPT).setFile("k\"ey.bin");
    add<CProgramEncryptCommand>(PRG_PROGRAM_ENCRYPT);
    const std::string text = build(mainOnly, "27C256");
    EXPECT_EQ(text, golden("autoprog_load.js"));

    // The engine reads back exactly the names that were written.
    QJSEngine engine;
    const QJSValue result = engine.evaluate(QStringLiteral(
        "var calls = [];\n"
        "var tavik = { load: function(f, a, b, c, d) { calls.push('load ' + f + ' ' + a + ' ' + b + ' ' + c + ' ' + d); },\n"
        "  loadEncryptArray: function(f) { calls.push('enc ' + f); },\n"
        "  programEncrypt: function() { calls.push('programEncrypt'); },\n"
        "  erase: function() { calls.push('erase'); } };\n") +
                                            QString::fromStdString(text) + QStringLiteral(";\ncalls.join('|')"));
    ASSERT_FALSE(result.isError()) << result.toString().toStdString();
    // The numbers come back in decimal: 0x7FFF is 32767, 0x100 is 256, 0x10 is 16, and the
    // untouched end address is -1. An init of 0 arrives as false. The load without a file leaves
    // no entry.
    EXPECT_EQ(result.toString().toStdString(),
              "load sub\\f.hex 0 -1 0 true|load a\"b.hex 0 32767 0 true|load a\");erase();//.hex 256 -1 16 false|"
              "load two\nlines\t\x01.hex 0 -1 0 true|enc keys\\k.bin|enc k\"ey.bin|programEncrypt");
}

TEST_F(BuilderTest, ChipNameIsQuotedAndConvertedToUtf8)
{
    // The chip must be known to the device under its Windows-1251 bytes, as the name is looked up
    // before it is converted for the script.
    device.known.insert("A\"B\xC0");  // a quote and Cyrillic A in Windows-1251
    const std::string text = build(mainOnly, "A\"B\xC0");
    // rfind with position 0 tests the start of the text only. Byte C0 becomes the two UTF-8 bytes
    // D0 90, and the quote gets a backslash.
    EXPECT_EQ(text.rfind("with( tavik ) {\n    chip=\"A\\\"B\xD0\x90\";\n    isConfig=", 0), 0u) << text;
}

TEST_F(BuilderTest, DeviceParamsKeepZeroValues)
{
    add<CDeviceParamCommand>(PRG_DEVICE_PARAMS).setParamText("vcp=05.00,ivcc=000,tim=00.50,nwr=025");
    add<CDeviceParamCommand>(PRG_DEVICE_PARAMS);
    // Setting the parameters after add is early enough: an action without its own text reads them
    // when the build starts. The first action has its own text and ignores them.
    device.params = "vcp=05.50,ivcc=120";
    EXPECT_EQ(build(mainOnly, "27C256"), golden("autoprog_params.js"));
}

TEST_F(BuilderTest, AddressTextsAndScriptNamesAreWrittenAsTheyAre)
{
    add<CWriteCommand>(PRG_PROGRAM).setTexts("100", "1ff");
    PrgCommandArgs args;
    args.from = 0;
    args.to = 255;
    // Formatted from numbers, unlike the typed texts above: 0 and 255 become 0x0 and 0xff. The
    // args can be reused afterwards because the texts were made in this call.
    add<CCompareCommand>(PRG_COMPARE).setParams(&args);
    // Left as created, so both addresses are written as -1.
    add<CReloadCommand>(PRG_RELOAD);
    args.from = 16;
    args.to = -1;
    add<CReadCommand>(PRG_READ).setParams(&args);
    add<CPrgCommandBase>(PRG_BLANK_CHECK);
    add<CPrgCommandBase>(PRG_DATA_FIT_CHECK);
    add<CPrgCommandBase>(PRG_CHECK_TEST);
    add<CPrgCommandBase>(5);  // an id without a row writes nothing
    EXPECT_EQ(build(mainOnly, "27C256"), golden("autoprog_addr.js"));
}

TEST_F(BuilderTest, HeaderWritesConfigMainEepromInThatOrder)
{
    struct Case {
        MemAreas areas;
        const char* header;
    };
    const Case cases[] = {
        {{true, false, false}, "    isConfig=false;\n    isMain=true;\n    isEeprom=false;\n"},
        {{false, true, false}, "    isConfig=true;\n    isMain=false;\n    isEeprom=false;\n"},
        {{false, false, true}, "    isConfig=false;\n    isMain=false;\n    isEeprom=true;\n"},
    };
    // The advanced list is empty, so the closing brace follows the header directly. One area is on
    // in each case, which would reveal two swapped fields.
    for (const Case& c : cases)
        EXPECT_EQ(build(c.areas, "27C256"), std::string("with( tavik ) {\n    chip=\"27C256\";\n") + c.header + "}");
}

TEST_F(BuilderTest, UnknownChipShowsTheBoxAndBuildsNothing)
{
    // A non-empty start value shows that a refused build leaves the caller's string untouched.
    std::string text = "old";
    bool asked = false;
    autoprogHooks().chooseSaveFile = [&](const std::string&, const std::string&, const std::string&, std::string&) {
        asked = true;
        return false;
    };
    EXPECT_EQ(buildScript(&text, mainOnly, "NOPE"), -1);
    // With null the result would go to a file. The name is checked first, so the user is not asked
    // for a file that could not be filled.
    EXPECT_EQ(buildScript(nullptr, mainOnly, "NOPE"), -1);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Unknown chip name 48", "Unknown chip name 48"}));
    EXPECT_EQ(text, "old");
    EXPECT_FALSE(asked);
}

TEST_F(BuilderTest, SaveDialogChoosesTheFile)
{
    TempDir dir;
    const std::string path = dir.file("out.js");
    std::vector<std::string> asked;
    std::string answer;
    autoprogHooks().chooseSaveFile = [&](const std::string& filter, const std::string& title, const std::string& suffix,
                                         std::string& chosen) {
        asked = {filter, title, suffix};
        // An empty answer plays the user's Cancel; the tests below switch to OK by setting it.
        if (answer.empty())
            return false;
        chosen = answer;
        return true;
    };
    add<CWriteCommand>(PRG_PROGRAM);
    optAutoprogAdv = 1;

    // Cancel is not an error: the result is 0, the same as after a successful save.
    EXPECT_EQ(buildScript(nullptr, mainOnly, "27C256"), 0);
    EXPECT_EQ(asked, (std::vector<std::string>{"Script files(*.js)|*.js|All Files(*.*)|*.*||", "Save script file", "js"}));
    EXPECT_EQ(readFileBytes(path), "") << "cancel writes nothing";

    answer = path;
    EXPECT_EQ(buildScript(nullptr, mainOnly, "27C256"), 0);
    std::string expected;
    // Building again into a string gives the reference for the file. This works because a build
    // starts its counters afresh and leaves the actions as they were.
    ASSERT_EQ(buildScript(&expected, mainOnly, "27C256"), 0);
    EXPECT_EQ(readFileBytes(path), expected);
    EXPECT_EQ(expected.find('\r'), std::string::npos);

    // A failed save answers -1 and keeps the old file.
    dir.write("out.js", "old text");
    // The failure is forced at the rename, after the new content has been written elsewhere, so
    // the old file must still be complete.
    AtomicFileWriter::failStep(AtomicFileWriter::Step::Rename);
    EXPECT_EQ(buildScript(nullptr, mainOnly, "27C256"), -1);
    // The failing step is a static setting and would also break later saves in this process if it
    // stayed on.
    AtomicFileWriter::failStep(AtomicFileWriter::Step::None);
    EXPECT_EQ(readFileBytes(path), "old text");

    answer = dir.file("missing/dir/out.js");
    EXPECT_EQ(buildScript(nullptr, mainOnly, "27C256"), -1);
}

TEST_F(BuilderTest, SimpleSelectionTakesTickedAndAvailableActionsInIdOrder)
{
    // The settings are ticked out of order to show that the result follows the table of boxes.
    // Five are on, but id 10 is not available on the device, which leaves 0, 1, 6 and 9.
    aprgCmp = aprgErDev = aprgBlankCheck = aprgSecret = aprgEncrypt = 1;
    device.unavailable = {10};
    ptrlist<IPrgCommand> list;
    appendSimpleSelection(list);
    std::vector<int> ids;
    for (IPrgCommand* action : list)
        ids.push_back(action->descriptor()->id);
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 6, 9}));
}

TEST(AutoprogSelection, ActionIsOnByItsBoxOrTheAdvancedMode)
{
    EXPECT_EQ(autoprogBoxCount(), 10u);
    for (std::size_t i = 0; i < autoprogBoxCount(); ++i) {
        const AutoprogBox& box = autoprogBoxes()[i];
        // Needs the advanced mode off and this box at 0 beforehand. The setting goes back to 0
        // after each round so that the next box is judged alone.
        EXPECT_FALSE(isAutoprogActionOn(box.id)) << box.name;
        *box.setting = 1;
        EXPECT_TRUE(isAutoprogActionOn(box.id)) << box.name;
        *box.setting = 0;
    }
    const AutoprogBox& erase = autoprogBoxes()[0];
    EXPECT_EQ(erase.ctrlId, 1053);
    EXPECT_STREQ(erase.name, "aprgErDev");
    optAutoprogAdv = 1;
    EXPECT_TRUE(isAutoprogActionOn(0));
    // Id 12 has no box, so only the advanced mode can turn it on. Id 5 has no command behind it
    // and stays off even then.
    EXPECT_TRUE(isAutoprogActionOn(12));
    EXPECT_FALSE(isAutoprogActionOn(5)) << "id 5 is never on";
}

TEST(AutoprogSettings, StoredListLoadsAsActionsInTheirCreationState)
{
    // Loading creates actions through a hook, so the hooks must be installed before the options
    // read the list.
    installAutoprogHooks();
    MemorySettingsBackend backend;
    backend.write("", "RegVersion", "1");
    // The stored list holds ids alone and no parameters. The actions therefore load as newly
    // created ones: erase() without an array and -1,-1 for the addresses.
    backend.write("", "aprgAdvList", "0,4,6");
    COptions options(backend);
    options.load(false);
    std::vector<std::string> captions;
    std::string scripts;
    for (IPrgCommand* action : options.getAprgAdvList()) {
        captions.push_back(action->descriptor()->caption);
        scripts += action->toScript();
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"Erase Device", "Program", "Compare"}));
    EXPECT_EQ(scripts, "    erase();\n    program(-1,-1);\n    compare(-1,-1);\n");
}

}  // namespace
