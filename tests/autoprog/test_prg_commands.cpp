/*
 * Checks the script actions one by one, without the builder around them. An action is created from
 * its id, gets its values from an accept call, a setter, a stubbed dialog or recorded
 * PrgCommandArgs, and turns them into script lines with toScript. Two things are shared between
 * actions: the counters that number the arr and par variables, which beginScript prepares and
 * toScript relies on, and the current device, played by FakeDevice. The dialogs are hooks that
 * return true for OK and false for Cancel, so the tests can follow both paths.
 */
#include "autoprog/prg_commands.h"

#include <gtest/gtest.h>

#include <memory>

#include "autoprog/autoprog_device.h"
#include "common/lang.h"
#include "script/prg_command_args.h"
#include "tests/autoprog/fake_device.h"

namespace {

// Hooks are reset on both sides of a test, since the dialog stubs capture locals of the test body
// by reference and must not outlive it.
class PrgCommandTest : public ::testing::Test {
protected:
    void SetUp() override { resetAutoprogHooks(); }
    void TearDown() override { resetAutoprogHooks(); }

    FakeDevice device;
};

// createPrgCommand hands over a raw pointer; wrapping it here makes the test its owner.
std::unique_ptr<IPrgCommand> make(int id)
{
    return std::unique_ptr<IPrgCommand>(createPrgCommand(id));
}

// The reference points into the action and is valid as long as its unique_ptr. A wrong class is
// reported first, but the result is still dereferenced, so T has to fit the id.
template <class T>
T& as(const std::unique_ptr<IPrgCommand>& action)
{
    T* typed = dynamic_cast<T*>(action.get());
    EXPECT_NE(typed, nullptr);
    return *typed;
}

TEST_F(PrgCommandTest, TableKeepsItsOrderAndEndsWithoutCaption)
{
    // The table order differs from the order of the ids: File load (15) stands between 2 and 6,
    // for example. Ids 5 and 11 have no row.
    const int order[] = {0, 1, 4, 3, 2, 15, 6, 7, 8, 9, 14, 10, 12, 13};
    const PrgCommandDescr* row = prgCommandTable();
    for (int id : order) {
        ASSERT_NE(row->caption, nullptr);
        EXPECT_EQ(row->id, id);
        ++row;
    }
    // The row with a null caption ends the table; code that walks it has no other stop mark.
    EXPECT_EQ(row->caption, nullptr);
    EXPECT_EQ(findPrgCommandDescr(5), nullptr);
    EXPECT_EQ(findPrgCommandDescr(11), nullptr);
    EXPECT_STREQ(findPrgCommandDescr(7)->scriptName, "checkTest");
    EXPECT_STREQ(findPrgCommandDescr(10)->caption, "Program Secret bit(s)");
}

TEST_F(PrgCommandTest, CreateBuildsTheClassOfEachId)
{
    struct Case {
        int id;
        bool params;
        const char* caption;  // paramsCaption
    };
    // Erase has parameters only if the device offers a choice, so the first case below needs a
    // kind such as 0x60.
    device.erase = 0x60;
    // The list covers every row, the two gaps 5 and 11, and 99 beyond the table. Even the ids
    // without a row must give an object that keeps its id. Id 9 has a params caption but no
    // params, and id 12 the reverse, so neither can be derived from the other.
    const Case cases[] = {
        {0, true, "Erase params"},        {1, false, ""},
        {2, true, "Reload params"},       {3, false, ""},
        {4, true, "Program params"},      {5, false, ""},
        {6, true, "Compare params"},      {7, false, ""},
        {8, true, "Program protection params"}, {9, false, "Program encryption params"},
        {10, true, "Program secret params"},    {11, false, ""},
        {12, true, ""},                   {13, true, "Read params"},
        {14, true, "Load encryption params"},   {15, true, "File load params"},
        {99, false, ""},
    };
    for (const Case& c : cases) {
        auto action = make(c.id);
        ASSERT_NE(action, nullptr) << c.id;
        EXPECT_EQ(action->descriptor()->id, c.id);
        EXPECT_EQ(action->hasParams(), c.params) << c.id;
        EXPECT_EQ(action->paramsCaption(), c.caption) << c.id;
    }
    EXPECT_EQ(make(99)->descriptor()->caption, nullptr) << "an id without a row has no caption";
}

TEST_F(PrgCommandTest, EraseHasParamsOnlyWhenTheEraseOffersAChoice)
{
    // 0x20 alone and 0xA0 offer no choice, while 0x40, 0x60 and 0x80 do. Testing a single bit
    // would not give this result: 0xA0 contains the bit of 0x80.
    const std::pair<int, bool> cases[] = {{0x00, false}, {0x20, false}, {0x40, true}, {0x60, true}, {0x80, true},
                                          {0xA0, false}};
    auto action = make(PRG_ERASE);
    for (auto [kind, expected] : cases) {
        // The same action is asked again after each change, so the answer must come from the
        // device at that moment and not from its creation.
        device.erase = kind;
        EXPECT_EQ(action->hasParams(), expected) << kind;
    }
}

TEST_F(PrgCommandTest, EraseFamilyWritesItsBytesAndCountsArrays)
{
    auto erase = make(PRG_ERASE);
    auto& e = as<CEraseCommandBase>(erase);
    e.bytes()[0] = 0x01;
    e.bytes()[1] = 0xAB;
    // accept takes a number of bits and stores whole bytes: (9 + 7) / 8 = 2, and 16 bits still
    // make 2.
    EXPECT_EQ(e.accept(9), 0);
    EXPECT_EQ(e.byteCount(), 2u) << "9 bits need 2 bytes";
    EXPECT_EQ(e.accept(16), 0);
    EXPECT_EQ(e.byteCount(), 2u);
    EXPECT_EQ(e.accept(0), 0);
    EXPECT_EQ(e.byteCount(), 0u);
    // 5000 bits would be 625 bytes; the count stops at the 128 bytes the selection holds.
    EXPECT_EQ(e.accept(5000), 0);
    EXPECT_EQ(e.byteCount(), 128u) << "never beyond the selection";

    e.accept(9);
    autoprogCounters() = {};
    erase->beginScript();
    // Set after beginScript, which puts the counter back to 0. The value 2 stands for two arrays
    // written by earlier actions, so this one becomes arr2 and leaves 3.
    autoprogCounters().arrays = 2;
    EXPECT_EQ(erase->toScript(), "    var arr2=new Array(2);\n    arr2[0]=0x1;\n    arr2[1]=0xAB;\n    erase(arr2);\n");
    EXPECT_EQ(autoprogCounters().arrays, 3);
    erase->beginScript();
    EXPECT_EQ(autoprogCounters().arrays, 0);
}

TEST_F(PrgCommandTest, RangeEraseKeepsBothBlockNumbers)
{
    device.erase = 0x40;
    auto erase = make(PRG_ERASE);
    auto& e = as<CEraseCommandBase>(erase);
    // The range editor writes straight into the action's bytes through the selection's target, so
    // no copy back is needed.
    uint8_t* bytes = e.selection(0x40).target();
    const uint8_t range[] = {0x02, 0x04, 0x00, 0x00};
    std::copy(std::begin(range), std::end(range), bytes);
    // Counted as bits, 2 would give one byte and lose the second block number. For erase kind 0x40
    // the script must still hold all four bytes.
    e.accept(2);  // the range editor's two rows
    EXPECT_EQ(erase->toScript(),
              "    var arr0=new Array(4);\n    arr0[0]=0x2;\n    arr0[1]=0x4;\n    arr0[2]=0x0;\n    arr0[3]=0x0;\n"
              "    erase(arr0);\n");
}

TEST_F(PrgCommandTest, ProtectionUnprotectAllComesFromAcceptAllAndFromACallWithoutValue)
{
    auto protect = make(PRG_PROTECT);
    auto& p = as<CProtectCommand>(protect);
    EXPECT_EQ(p.acceptAll(), 0);
    EXPECT_TRUE(p.unprotectAll());
    autoprogCounters().arrays = 4;
    EXPECT_EQ(protect->toScript(), "    unprotectAll();\n");
    EXPECT_EQ(autoprogCounters().arrays, 4) << "unprotectAll uses no array";

    // Accepting a selection of bits cancels an earlier "unprotect all"; the two states exclude
    // each other.
    p.accept(3);
    EXPECT_FALSE(p.unprotectAll());

    // In a recorded call a missing value stands for unprotectAll, so the flag is set again. A call
    // with bytes clears it.
    PrgCommandArgs none;
    protect->setParams(&none);
    EXPECT_TRUE(p.unprotectAll());
    PrgCommandArgs value;
    value.hasValue = true;
    value.bytes = {0x05};
    protect->setParams(&value);
    EXPECT_FALSE(p.unprotectAll());
    // The counter still stands at 4 from above, as neither unprotectAll nor setParams moved it,
    // hence arr4.
    EXPECT_EQ(protect->toScript(), "    var arr4=new Array(1);\n    arr4[0]=0x5;\n    programProtect(arr4);\n");
}

TEST_F(PrgCommandTest, RecordedValueFillsTheSelectionAndIsWrittenBack)
{
    auto secret = make(PRG_SECRET);
    auto& s = as<CEraseCommandBase>(secret);
    PrgCommandArgs args;
    args.hasValue = true;
    // 200 bytes are more than the selection can take. The first 128 are kept, so index 127 is the
    // last one filled.
    args.bytes.assign(200, 0x11);
    args.bytes[0] = 0x01;
    secret->setParams(&args);
    EXPECT_EQ(s.byteCount(), 128u);
    EXPECT_EQ(s.bytes()[0], 0x01);
    EXPECT_EQ(s.bytes()[127], 0x11);

    // A shorter value overwrites the first two bytes and sets the count to 2. Bytes past the count
    // keep their old content but are no longer part of the value.
    args.bytes = {0x07, 0x08};
    secret->setParams(&args);
    EXPECT_EQ(s.bytes()[1], 0x08);
    EXPECT_EQ(s.bytes()[2], 0x11) << "the rest stays";
    EXPECT_EQ(s.byteCount(), 2u);

    PrgCommandArgs none;
    secret->setParams(&none);
    EXPECT_EQ(s.byteCount(), 2u) << "a call without value changes nothing";
}

TEST_F(PrgCommandTest, CloneCopiesEveryFieldIntoAnIndependentAction)
{
    auto protect = make(PRG_PROTECT);
    auto& p = as<CProtectCommand>(protect);
    p.bytes()[3] = 0x42;
    p.accept(32);
    p.setUnprotectAll(true);
    std::unique_ptr<IPrgCommand> copy(protect->clone());
    auto& c = as<CProtectCommand>(copy);
    EXPECT_EQ(c.byteCount(), 4u);
    EXPECT_TRUE(c.unprotectAll());
    EXPECT_EQ(c.bytes()[3], 0x42);
    // A clone that copied the selection's target pointer along with the fields would write into
    // the original here. The selection has to point at the bytes of its own object.
    c.selection(0).target()[3] = 0x00;
    EXPECT_EQ(p.bytes()[3], 0x42) << "the copy's selection edits the copy";
    EXPECT_EQ(c.bytes()[3], 0x00);

    auto load = make(PRG_LOAD);
    as<CLoadCommand>(load).setFile("x.hex");
    as<CLoadCommand>(load).range().offset = 0x20;
    std::unique_ptr<IPrgCommand> loadCopy(load->clone());
    EXPECT_EQ(loadCopy->toScript(), load->toScript());

    // An id without a row must survive cloning too, so the copy cannot depend on finding a table
    // entry.
    auto unknown = make(42);
    std::unique_ptr<IPrgCommand> unknownCopy(unknown->clone());
    EXPECT_EQ(unknownCopy->descriptor()->id, 42);
}

TEST_F(PrgCommandTest, AddressActionsKeepTypedTextsAndRecordHex)
{
    struct Case {
        int from, to;
        const char* script;
    };
    // Recorded numbers become lower-case hex with 0x. Just -1 stays decimal; -2 is written as its
    // 32-bit pattern, 0xfffffffe.
    const Case cases[] = {
        {0, 255, "    program(0x0,0xff);\n"},
        {-1, -1, "    program(-1,-1);\n"},
        {0x1000, -1, "    program(0x1000,-1);\n"},
        {-2, 16, "    program(0xfffffffe,0x10);\n"},
    };
    auto write = make(PRG_PROGRAM);
    for (const Case& c : cases) {
        PrgCommandArgs args;
        args.from = c.from;
        args.to = c.to;
        write->setParams(&args);
        EXPECT_EQ(write->toScript(), c.script);
    }

    std::string caption;
    autoprogHooks().editReadParams = [&](const std::string& title, std::string& from, std::string& to) {
        caption = title;
        // The typed texts carry no 0x and must reach the script unchanged; only recorded numbers
        // are formatted.
        from = "100";
        to = "1ff";
        return true;
    };
    auto read = make(PRG_READ);
    read->editParams();
    EXPECT_EQ(caption, "Read params");
    EXPECT_EQ(read->toScript(), "    read(100,1ff);\n");

    // The stub changes its argument and then cancels. The old text survives because the dialog
    // works on copies that are taken over on true.
    autoprogHooks().editReadParams = [](const std::string&, std::string& from, std::string&) {
        from = "5";
        return false;
    };
    read->editParams();
    EXPECT_EQ(read->toScript(), "    read(100,1ff);\n") << "Cancel keeps the texts";
}

TEST_F(PrgCommandTest, LoadDialogShowsTheLastAddressForMinusOne)
{
    auto load = make(PRG_LOAD);
    auto& l = as<CLoadCommand>(load);
    EXPECT_EQ(l.range().to, 0xFFFFFFFFu);
    EXPECT_EQ(l.range().format, 5u);
    EXPECT_EQ(l.range().init, 1);
    EXPECT_EQ(l.range().isEeprom, 0);
    EXPECT_EQ(l.range().isConfig, 0);
    EXPECT_EQ(l.range().pof, 0);
    EXPECT_EQ(l.range().memType, 1u);

    // Both start values are the opposite of what is expected, so the checks also prove that the
    // dialog was called.
    uint32_t shownTo = 0;
    bool shownJedec = true;
    autoprogHooks().editLoadFile = [&](FileRange& range, std::string& path, bool jedec) {
        shownTo = range.to;
        shownJedec = jedec;
        path = "data.hex";
        return true;
    };
    load->editParams();
    // The stored -1 is shown as the device's last address, 0x7FFF. If OK returns that same address
    // it is stored as -1 again, so the action keeps meaning "to the end" on a chip of another
    // size.
    EXPECT_EQ(shownTo, 0x7FFFu);
    EXPECT_FALSE(shownJedec);
    EXPECT_EQ(l.range().to, 0xFFFFFFFFu) << "the last address is -1 again";
    EXPECT_EQ(l.file(), "data.hex");

    // Cancel drops the dialog's 0x3FFF and its file name. The 0x7FFF was put in place of -1 before
    // the dialog opened, and the way back to -1 is part of OK.
    autoprogHooks().editLoadFile = [](FileRange& range, std::string& path, bool) {
        range.to = 0x3FFF;
        path = "other.hex";
        return false;
    };
    load->editParams();
    EXPECT_EQ(l.range().to, 0x7FFFu) << "after Cancel the last address stays";
    EXPECT_EQ(l.file(), "data.hex");

    device.jedec = true;
    // This stub leaves the path alone, so data.hex stays. 0x1FF is not the last address and is
    // written as it is, in upper-case hex, unlike the address actions.
    autoprogHooks().editLoadFile = [&](FileRange& range, std::string&, bool jedec) {
        shownJedec = jedec;
        range.to = 0x1FF;
        return true;
    };
    load->editParams();
    EXPECT_TRUE(shownJedec);
    EXPECT_EQ(load->toScript(), "    load(\"data.hex\",0x0,0x1FF,0x0,true);\n");

    PrgCommandArgs args;
    args.from = 0x10;
    // A recorded -1 ends up as the unsigned 0xFFFFFFFF and is written as -1 again.
    args.to = -1;
    args.offset = 0x20;
    args.init = false;
    args.file = "sub/x.hex";
    load->setParams(&args);
    EXPECT_EQ(load->toScript(), "    load(\"sub/x.hex\",0x10,-1,0x20,false);\n");

    args.file.clear();
    load->setParams(&args);
    EXPECT_EQ(load->toScript(), "") << "no file, no line";
}

TEST_F(PrgCommandTest, EncryptArrayFileComesFromItsDialogOrTheRecordedCall)
{
    auto action = make(PRG_LOAD_ENCRYPT);
    EXPECT_EQ(action->toScript(), "");
    autoprogHooks().editEncryptFile = [](std::string& path) {
        path = "k.bin";
        return true;
    };
    action->editParams();
    EXPECT_EQ(action->toScript(), "    loadEncryptArray(\"k.bin\");\n");
    PrgCommandArgs args;
    // The C++ literal holds one backslash; the script needs two, so the expected literal below has
    // four.
    args.file = "keys\\a.bin";
    action->setParams(&args);
    EXPECT_EQ(action->toScript(), "    loadEncryptArray(\"keys\\\\a.bin\");\n");
}

TEST_F(PrgCommandTest, DeviceParamsKeepOneDigitOfEveryValue)
{
    struct Case {
        const char* text;
        const char* members;
    };
    // Leading zeros are dropped, but one digit stays before the point or alone: 05.00 gives 5.00,
    // 00.50 gives 0.50, 000 gives 0. A script number with leading zeros could be read as octal.
    // Items without a value (ivcc=) or without an equals sign (bad) are left out.
    const Case cases[] = {
        {"vcp=05.00,ivcc=000", "    par0.vcp=5.00;\n    par0.ivcc=0;\n"},
        {"tim=00.50,nwr=025,upr=12.50", "    par0.tim=0.50;\n    par0.nwr=25;\n    par0.upr=12.50;\n"},
        {"ivcc=,bad,tim1=8", "    par0.tim1=8;\n"},
        {"vcp=-1", "    par0.vcp=-1;\n"},
    };
    for (const Case& c : cases) {
        auto action = make(PRG_DEVICE_PARAMS);
        PrgCommandArgs args;
        args.hasValue = true;
        args.paramText = c.text;
        action->setParams(&args);
        action->beginScript();
        EXPECT_EQ(action->toScript(),
                  std::string("    var par0=new Object();\n") + c.members + "    deviceParams(par0);\n")
            << c.text;
    }
}

TEST_F(PrgCommandTest, DeviceParamsWithoutTextWriteTheCurrentOnes)
{
    device.params = "vcp=05.50,ivcc=120";
    auto first = make(PRG_DEVICE_PARAMS);
    auto second = make(PRG_DEVICE_PARAMS);
    // Each beginScript reserves the next par number and, for an action without its own text,
    // fetches the device's parameters. Both actions therefore keep 5.50 although the device
    // changes before toScript.
    first->beginScript();
    second->beginScript();
    device.params = "vcp=06.00";  // read at beginScript
    EXPECT_EQ(first->toScript(), "    var par0=new Object();\n    par0.vcp=5.50;\n    par0.ivcc=120;\n"
                                 "    deviceParams(par0);\n");
    EXPECT_EQ(second->toScript(), "    var par1=new Object();\n    par1.vcp=5.50;\n    par1.ivcc=120;\n"
                                  "    deviceParams(par1);\n");
}

TEST_F(PrgCommandTest, EditingDeviceParamsLeavesTheDeviceAsItWas)
{
    device.params = "vcp=05.00";
    device.name = "PIC16F84";
    auto action = make(PRG_DEVICE_PARAMS);
    auto& d = as<CDeviceParamCommand>(action);
    d.setParamText("vcp=06.00");
    std::string shownWith;
    std::string shownFor;
    autoprogHooks().editDeviceParams = [&](CDeviceParamCommand& edited, const std::string& name) {
        shownWith = device.params;
        shownFor = name;
        // The dialog edits the device's current parameters, so the action's text is applied to the
        // device before the dialog and the device's own values are put back after it. Here the
        // device goes 05.00, 06.00, 06.50 and back to 05.00.
        device.paramsFromText("vcp=06.50");  // the user edits the current parameters
        edited.setParamText(device.paramsToText());
    };
    action->editParams();
    EXPECT_EQ(shownWith, "vcp=06.00") << "the dialog edits the action's parameters";
    EXPECT_EQ(shownFor, "PIC16F84");
    EXPECT_EQ(d.paramText(), "vcp=06.50");
    EXPECT_EQ(device.params, "vcp=05.00");

    d.setParamText("");
    // Emptying the log makes its first entry the first device call of this edit.
    device.log.clear();
    action->editParams();
    EXPECT_EQ(device.log.front(), "toText") << "an empty text is not applied";
}

}  // namespace
