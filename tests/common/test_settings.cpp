/*
 * Saves and loads settings through COptions over a memory or INI backend and checks both the
 * stored text and the variables behind it. registerSettings fills a list of named bindings to
 * global variables, each turning its variable into text and back; save writes these texts and load
 * reads them, with the action list and the recent device list alongside. load first looks at
 * RegVersion and empties a store that does not hold 1. Because the variables are global, tests
 * reset or overwrite them between save and load, so that a value found afterwards must have come
 * from the store.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "common/hooks.h"
#include "common/options.h"
#include "common/settings_vars.h"
#include "common/store_var.h"
#include "common/styles.h"
#include "platform/settings_backend.h"
#include "tests/support/fake_prg_command.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_capture.h"

namespace {

// Counts load and save calls, and writes one row through the backend it is handed, so a test can
// see that COptions passes its own store on.
class RecordingRecentList : public IRecentDeviceList {
public:
    void load(ISettingsBackend&) override { ++loads; }
    void save(ISettingsBackend& backend) override
    {
        ++saves;
        backend.write("", "chipLst_0", "27C256");
    }
    int loads = 0;
    int saves = 0;
};

// A store over a memory backend, with the settings registered, as the main frame builds it.
class Settings : public ::testing::Test {
protected:
    void SetUp() override { registerSettings(options.getVars()); }

    void store(const std::string& key, const std::string& name, const std::string& text)
    {
        memory.write(key, name, text);
    }
    // Values written by hand need this before load, which otherwise wipes them with the rest of
    // the store.
    void storeVersion1() { store("", "RegVersion", "1"); }

    std::vector<int> advIds()
    {
        std::vector<int> ids;
        for (IPrgCommand* c : options.getAprgAdvList())
            ids.push_back(c->descriptor()->id);
        return ids;
    }

    MemorySettingsBackend memory;
    COptions options{memory};
};

// With both hooks set, per-port values go to a section named after the port; with neither set they
// go to the root of the store. The name is captured by value because the hook outlives this call.
void setPort(const std::string& port)
{
    hooks().versionKnown = [] { return true; };
    hooks().openPortName = [port] { return port; };
}

// A stored text that differs from the binding's current (default) one.
std::string otherText(IStoreVar* var, int i)
{
    // The row number i goes into the text, so a value loaded into the wrong row is noticed. Row 3,
    // optLang, gets 103.
    if (dynamic_cast<CStoreInt*>(var))
        return std::to_string(100 + i);
    if (dynamic_cast<CStoreData*>(var)) {
        // Builds 16 bytes, the size of a rectangle of four 32-bit numbers. The first digit of a
        // pair depends on the row and the second counts down from F: row 28, frameRect, starts CF,
        // DE.
        std::string hex;
        for (int b = 0; b < 16; ++b)
            hex += "0123456789ABCDEF"[(b + i) % 16], hex += "FEDCBA9876543210"[b];
        return hex;
    }
    if (dynamic_cast<CStyles*>(var))
        return "1:2:1:0:" + std::to_string(i) + ":Face" + std::to_string(i) + ";";
    return "text " + std::to_string(i) + " Ж";  // the string kinds
}

} // namespace

TEST_F(Settings, RegistersTheRowsInOrder)
{
    const char* names[] = {
        "linkSpeed", "linkRetry", "linkUsbCom", "optLang", "optSound", "optPrgConf",
        "prefRadioSelectChip", "prefCheckDevPresence", "prefCheckIdents", "prefVerify",
        "pref196Security", "optPersistentBlock", "optAutoprogAdv", "optSeparateEepromLoad",
        "aprgErDev", "aprgBlankCheck", "aprgReloadFile", "aprgDataFitCheck", "aprgProgram",
        "aprgCmp", "aprgCheckTest", "aprgProtection", "aprgEncrypt", "aprgSecret", "RegVersion",
        "UseJedecEditor", "DontUseMouseSel", "SettingsFromFile", "frameRect", "mainStyles",
        "addStyles", "linkPort", "chipType", "selectChipWndRect", "viewLogBar"};
    StoreVarList& vars = options.getVars();
    ASSERT_EQ(vars.size(), std::size(names));
    for (std::size_t i = 0; i < vars.size(); ++i)
        EXPECT_EQ(vars[i]->getName(), names[i]) << i;
    // The style rows are the shared objects themselves and not copies, so loading the list changes
    // what getMainStyles and getAddStyles return.
    EXPECT_EQ(vars[29], &getMainStyles());
    EXPECT_EQ(vars[30], &getAddStyles());
    EXPECT_TRUE(vars[32]->isPerPort());
    EXPECT_EQ(findStoreVar(vars, "linkspeed"), nullptr);  // exact case
}

TEST_F(Settings, EveryRowRoundTripsByName)
{
    StoreVarList& vars = options.getVars();
    std::vector<std::string> defaults, expected;
    for (std::size_t i = 0; i < vars.size(); ++i) {
        defaults.push_back(vars[i]->toString());
        vars[i]->fromString(otherText(vars[i], static_cast<int>(i)));
        expected.push_back(vars[i]->toString());
        ASSERT_NE(expected.back(), defaults.back()) << vars[i]->getName();
    }
    options.save();

    resetSettingsVars();
    for (std::size_t i = 0; i < vars.size(); ++i)
        ASSERT_EQ(vars[i]->toString(), defaults[i]) << vars[i]->getName();

    options.load(false);
    for (std::size_t i = 0; i < vars.size(); ++i) {
        const std::string& name = vars[i]->getName();
        // save stores 1 whatever the variable holds; the first loop had put 124 (100 + row 24) in
        // it.
        EXPECT_EQ(vars[i]->toString(), name == "RegVersion" ? "1" : expected[i]) << name;
    }
    EXPECT_EQ(optLang.load(), 103);  // the atomic binding reached the variable itself
    EXPECT_EQ(memory.read("", "RegVersion"), "1");
}

TEST_F(Settings, StoreWithoutVersionOneIsWiped)
{
    struct Case {
        const char* version;  // null: missing
        bool perPortOnly;
        bool wiped;
    } cases[] = {
        {nullptr, false, true}, {"2", false, true}, {"abc", false, true},
        {nullptr, true, true},  {"1", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version ? c.version : "(missing)");
        MemorySettingsBackend backend;
        COptions opts(backend);
        registerSettings(opts.getVars());
        // The fixture's options and opts bind the same globals, so a value loaded for the previous
        // case has to be cleared here.
        resetSettingsVars();
        if (c.version)
            backend.write("", "RegVersion", c.version);
        // These rows cover the root, a port section and two nested paths, so an incomplete wipe
        // would leave a key behind.
        backend.write("", "linkSpeed", "3");
        backend.write("COM3", "chipType", "27C256");
        backend.write("zel\\Recent File List", "File1", "/tmp/a.bin");
        backend.write("zel\\Settings", "PreviewPages", "1");
        setPort("COM3");
        RegVersion = 7;

        opts.load(c.perPortOnly);

        if (c.wiped) {
            EXPECT_TRUE(backend.keys().empty());
            EXPECT_EQ(linkSpeed, 0);
            EXPECT_EQ(chipType, "");
            EXPECT_EQ(RegVersion, 1);
            opts.save();
            EXPECT_EQ(backend.read("", "RegVersion"), "1");
        } else {
            EXPECT_EQ(linkSpeed, 3);
            EXPECT_EQ(chipType, "27C256");
            EXPECT_EQ(backend.read("zel\\Recent File List", "File1"), "/tmp/a.bin");
        }
    }
}

TEST_F(Settings, FrameRectIsStoredAsLittleEndianHex)
{
    // Left, top, right and bottom take four bytes each, lowest byte first: 750 is 0x2EE and
    // becomes EE020000, 550 is 0x226 and becomes 26020000, and -1 is FFFFFFFF.
    struct Case {
        WndRect rect;
        const char* text;
    } cases[] = {
        {{50, 50, 750, 550}, "3200000032000000EE02000026020000"},
        {{-1, 0, INT_MAX, INT_MIN}, "FFFFFFFF00000000FFFFFF7F00000080"},
    };
    for (const Case& c : cases) {
        options.setFrameRect(c.rect);
        options.save();
        EXPECT_EQ(memory.read("", "frameRect"), c.text);
        std::memset(frameRect, 0, sizeof frameRect);
        storeVersion1();
        options.load(false);
        WndRect back;
        options.getFrameRect(back);
        EXPECT_EQ(back.left, c.rect.left);
        EXPECT_EQ(back.top, c.rect.top);
        EXPECT_EQ(back.right, c.rect.right);
        EXPECT_EQ(back.bottom, c.rect.bottom);
    }
}

TEST_F(Settings, FrameRectOfWidthZeroIsTheDeflatedDesktop)
{
    // A rectangle whose left equals its right is replaced, whatever its height. getFrameRect then
    // takes the desktop less 50 on each side: 1920 to 3840 across becomes 1970 to 3790, and 0 to
    // 1080 down becomes 50 to 1030.
    struct Case {
        DesktopRect desktop;
        WndRect expected;
    } cases[] = {
        {{0, 0, 800, 600}, {50, 50, 750, 550}},
        {{1920, 0, 3840, 1080}, {1970, 50, 3790, 1030}},
    };
    for (const Case& c : cases) {
        DesktopRect desktop = c.desktop;
        hooks().desktopRect = [desktop] { return desktop; };
        options.setFrameRect({100, 20, 100, 400});  // width 0
        WndRect rect;
        options.getFrameRect(rect);
        EXPECT_EQ(rect.left, c.expected.left);
        EXPECT_EQ(rect.top, c.expected.top);
        EXPECT_EQ(rect.right, c.expected.right);
        EXPECT_EQ(rect.bottom, c.expected.bottom);
        // The stored rectangle became it too.
        WndRect stored = decodeRect(frameRect);
        EXPECT_EQ(stored.right, c.expected.right);
    }
    resetHooks();
    resetSettingsVars();
    options.save();
    WndRect rect;
    options.getFrameRect(rect);
    // getFrameRect wrote the rectangle it worked out back into the variable, so this second save
    // stores it. With the hooks reset, the result is the one for an 800 by 600 desktop.
    options.save();
    EXPECT_EQ(memory.read("", "frameRect"), "3200000032000000EE02000026020000");
}

TEST_F(Settings, ChipTypeIsPlainUntilTheVersionIsKnown)
{
    chipType = "155RE3";
    options.save();
    EXPECT_EQ(memory.read("", "chipType"), "155RE3");
    EXPECT_EQ(memory.keys().count("COM3"), 0u);

    setPort("COM3");
    chipType = "27C256";
    options.save();
    EXPECT_EQ(memory.read("COM3", "chipType"), "27C256");
    // The plain row from the first save stays as it was, since only the port's row is written once
    // the port is known.
    EXPECT_EQ(memory.read("", "chipType"), "155RE3");

    chipType.clear();
    options.load(true);
    EXPECT_EQ(chipType, "27C256");

    setPort("/dev/ttyUSB0");  // a verbatim device path is one subkey
    chipType = "AT28C64";
    options.save();
    EXPECT_EQ(memory.read("/dev/ttyUSB0", "chipType"), "AT28C64");
}

TEST_F(Settings, PerPortValueIsAnIniSection)
{
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    {
        // The enclosing block ends the first backend and its options before the file is read, so
        // the second pair below starts from the file alone.
        IniSettingsBackend ini(path);
        COptions options(ini);
        registerSettings(options.getVars());
        setPort("COM3");
        chipType = "27C256";
        options.save();
    }
    const std::string text = readFileBytes(path);
    EXPECT_NE(text.find("[COM3]\nchipType=27C256\n"), std::string::npos) << text;
    EXPECT_NE(text.find("RegVersion=1\n"), std::string::npos) << text;

    IniSettingsBackend ini(path);
    COptions options(ini);
    registerSettings(options.getVars());
    chipType.clear();
    options.load(true);
    EXPECT_EQ(chipType, "27C256");
}

TEST_F(Settings, PerPortLoadReadsOnlyThePerPortValues)
{
    RecordingRecentList recent;
    FakePrgCommandFactory factory;
    hooks().recentDevices = &recent;
    hooks().createPrgCommand = factory.hook();
    setPort("COM3");
    storeVersion1();
    store("", "linkSpeed", "3");
    store("COM3", "chipType", "27C256");
    store("", "aprgAdvList", "4");

    // The version check applies to this load too, but the plain rows, the recent list and the
    // action ids are left for load(false).
    options.load(true);
    EXPECT_EQ(chipType, "27C256");
    EXPECT_EQ(linkSpeed, 0);
    EXPECT_EQ(recent.loads, 0);
    EXPECT_TRUE(factory.created.empty());

    options.load(false);
    EXPECT_EQ(linkSpeed, 3);
    EXPECT_EQ(recent.loads, 1);
    EXPECT_EQ(advIds(), std::vector<int>{4});

    options.save();
    EXPECT_EQ(recent.saves, 1);
    EXPECT_EQ(memory.read("", "chipLst_0"), "27C256");
    // recent is a local object, so the hook must let go of it before the test ends.
    hooks().recentDevices = nullptr;
}

TEST_F(Settings, AdvancedListIsReadAndWrittenAsIds)
{
    std::string longList;
    // 127 times two bytes is 254, so a cap of 255 bytes ends right after the 2, and the piece 23
    // is read as id 2.
    for (int i = 0; i < 127; ++i)
        longList += "1,";
    longList += "23";  // bytes 255-256: only the "2" is within the read cap
    std::vector<int> longIds(127, 1);
    longIds.push_back(2);

    struct Case {
        const char* what;
        const char* stored;  // null: missing
        std::string storedLong;
        std::set<int> refused;
        std::vector<int> ids;
        const char* saved;
    } cases[] = {
        {"empty pieces skipped", "4,,6", "", {}, {4, 6}, "4,6"},
        {"refused id skipped", "4,5,6,", "", {5}, {4, 6}, "4,6"},
        {"missing value", nullptr, "", {}, {}, ""},
        {"read cap", nullptr, longList, {}, longIds, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePrgCommandFactory factory;
        factory.refused = c.refused;
        hooks().createPrgCommand = factory.hook();
        memory.removeTree("");
        storeVersion1();
        if (c.stored)
            store("", "aprgAdvList", c.stored);
        else if (!c.storedLong.empty())
            store("", "aprgAdvList", c.storedLong);
        // Id 9 is in no expected list, so the check of advIds() would fail if load merely
        // appended.
        options.getAprgAdvList().push_back(new FakePrgCommand(9));  // cleared by load

        TraceCapture trace;
        options.load(false);
        for (int id : c.refused)
            EXPECT_NE(trace.text().find("no action for id " + std::to_string(id)), std::string::npos);
        EXPECT_EQ(advIds(), c.ids);
        EXPECT_EQ(factory.created, c.ids);
        if (c.saved) {
            options.save();
            EXPECT_EQ(memory.read("", "aprgAdvList"), c.saved);
        }
    }
}

TEST_F(Settings, StoredValuesAreReadUpTo511Bytes)
{
    // A character that crosses the cap is dropped whole: 510 bytes plus a two-byte letter is 512
    // and leaves 510, 509 plus the same letter is exactly 511 and stays, and 509 plus the
    // three-byte euro sign leaves 509.
    struct Case {
        std::string stored;
        std::string loaded;
    } cases[] = {
        {std::string(600, 'p'), std::string(511, 'p')},
        {std::string(511, 'p'), std::string(511, 'p')},
        {std::string(510, 'a') + "Р", std::string(510, 'a')},
        {std::string(509, 'a') + "Р", std::string(509, 'a') + "Р"},
        {std::string(509, 'a') + "€", std::string(509, 'a')},
    };
    for (const Case& c : cases) {
        storeVersion1();
        store("", "linkPort", c.stored);
        options.load(false);
        EXPECT_EQ(linkPort, c.loaded) << c.stored.size();
    }
}

TEST_F(Settings, ShortTextChangesOnlyTheLeadingBytes)
{
    // Digits are taken in pairs from the left. A lone last digit becomes the high half of its byte
    // (1 gives 0x10), reading stops at the first character that is not a hex digit, and digits
    // beyond the fourth byte are ignored, so the buffer is not overrun. Bytes without digits keep
    // their value.
    struct Case {
        const char* text;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"", {0x11, 0x22, 0x33, 0x44}},
        {"AB", {0xAB, 0x22, 0x33, 0x44}},
        {"abcd", {0xAB, 0xCD, 0x33, 0x44}},
        {"1", {0x10, 0x22, 0x33, 0x44}},
        {"12G456", {0x12, 0x22, 0x33, 0x44}},
        {"0102030405060708", {0x01, 0x02, 0x03, 0x04}},
    };
    for (const Case& c : cases) {
        unsigned char bytes[4] = {0x11, 0x22, 0x33, 0x44};
        CStoreData data("d", bytes, sizeof bytes);
        data.fromString(c.text);
        EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 4), c.bytes) << c.text;
    }
    unsigned char bytes[3] = {0x00, 0xA5, 0xFF};
    CStoreData data("d", bytes, sizeof bytes);
    EXPECT_EQ(data.toString(), "00A5FF");
}

TEST_F(Settings, TextIsDecimalAndNonNumbersReadAsZero)
{
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"42", 42}, {"-7", -7}, {" 12x", 12}, {"abc", 0}, {"", 0},
        {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
    };
    for (const Case& c : cases) {
        // Starts at 5 so that a text without a number is seen to store 0 and not just leave the
        // variable alone. Numbers too large for an int stop at its limits.
        int v = 5;
        CStoreInt var("i", &v);
        var.fromString(c.text);
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(var.toString(), std::to_string(c.value));
    }
}

TEST_F(Settings, CopyByNameAcrossKinds)
{
    int srcInt = 42, dstInt = 0, untouched = 9;
    std::string srcStr = "17 pages", dstStr;
    // Values cross by name and as text: the int 42 becomes the string 42, the string "17 pages" is
    // read as its leading 17, and c has no source row and keeps 9. STORE_END closes each table.
    const StoreVarDescr source[] = {
        {STORE_INT, "a", &srcInt, 0},
        {STORE_STR, "b", &srcStr, 0},
        {STORE_END, nullptr, nullptr, 0},
    };
    const StoreVarDescr target[] = {
        {STORE_STR, "a", &dstStr, 0},
        {STORE_INT, "b", &dstInt, 0},
        {STORE_INT, "c", &untouched, 0},
        {STORE_END, nullptr, nullptr, 0},
    };
    StoreVarList from, to;
    addStoreVars(from, source);
    addStoreVars(to, target);
    copyNamedValues(from, to);
    EXPECT_EQ(dstStr, "42");
    EXPECT_EQ(dstInt, 17);
    EXPECT_EQ(untouched, 9);
}

TEST_F(Settings, DialogListsCopyToAndFromTheStore)
{
    // The bindings below point at these locals, which play the dialog's fields. Starting them at
    // -1 shows that the 1 seen after copyTo was copied; setFrom then carries the edited zeros back
    // into the globals.
    int sound = -1, lang = -1;
    const StoreVarDescr page[] = {
        {STORE_INT, "optSound", &sound, 0},
        {STORE_INT, "optLang", &lang, 0},
        {STORE_END, nullptr, nullptr, 0},
    };
    StoreVarList dialog;
    addStoreVars(dialog, page);
    optLang = 1;
    options.copyTo(dialog);
    EXPECT_EQ(sound, 1);
    EXPECT_EQ(lang, 1);
    sound = 0;
    lang = 0;
    options.setFrom(dialog);
    EXPECT_EQ(optSound, 0);
    EXPECT_EQ(optLang.load(), 0);
}

TEST_F(Settings, GetStringAndGetIntByName)
{
    linkPort = "12x";
    std::string text = "keep";
    int value = 5;
    // An unknown name gives -1 and leaves the output untouched, so a caller may preset a default.
    EXPECT_EQ(options.getString("nosuch", text), -1);
    EXPECT_EQ(options.getInt("nosuch", value), -1);
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(value, 5);

    EXPECT_EQ(options.getString("linkPort", text), 0);
    EXPECT_EQ(text, "12x");
    EXPECT_EQ(options.getInt("linkPort", value), 0);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(options.getInt("linkRetry", value), 0);
    EXPECT_EQ(value, 1);
}

TEST_F(Settings, ResetRegistryEmptiesTheStore)
{
    TraceCapture trace;
    store("", "linkSpeed", "2");
    store("zel\\Recent File List", "File1", "a");
    RegVersion = 3;
    options.resetRegistry();
    // The version goes back to 1 in the variable only; the emptied store gets it with the next
    // save.
    EXPECT_TRUE(memory.keys().empty());
    EXPECT_EQ(RegVersion, 1);
    EXPECT_NE(trace.text().find("Delete registry Ardo Ltd.\\Tavik Quillon\n"), std::string::npos);
}

TEST_F(Settings, FailedSyncIsTracedAndNotShown)
{
    struct FailingBackend : MemorySettingsBackend {
        bool sync() override { return false; }
    } failing;
    int shown = 0;
    hooks().showBox = [&shown](const std::string&, unsigned) { ++shown; };
    hooks().conPrint = [&shown](const std::string&) { ++shown; };
    hooks().showMessage = [&shown](const std::string&, const std::string&, unsigned) { return ++shown, 0; };
    TraceCapture trace;
    COptions opts(failing);
    registerSettings(opts.getVars());
    // save returns 0 although sync failed: the rows are already in the backend, and the failure
    // goes to the trace alone. The three message hooks share one counter, which has to stay 0.
    EXPECT_EQ(opts.save(), 0);
    EXPECT_EQ(failing.read("", "RegVersion"), "1");
    EXPECT_NE(trace.text().find("sync failed"), std::string::npos);
    EXPECT_EQ(shown, 0);
}
