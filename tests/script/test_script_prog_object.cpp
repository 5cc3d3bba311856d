/*
 * Checks the script object published as tavikAdv by running small scripts on it over the fake
 * engine and device. A test sets up the device, passes a function body to value() and gets the
 * script's answer back as text. It then compares what was sent (engine.calls and engine.data),
 * what the device logged (device.log) and which messages were shown (boxes). SetUp selects 27C256,
 * a chip that refuses several operations, so tests of those operations select another one.
 */
#include "script/script_prog_object.h"

#include <gtest/gtest.h>

#include "buffers/device_context.h"
#include "common/hooks.h"
#include "engine/engine_context.h"
#include "tests/script/exec_fixture.h"

namespace {

using exectest::ExecTest;
using exectest::hexBytes;
using Lines = std::vector<std::string>;

class ProgObjectTest : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        // Both the object's error messages and the script's own alert() end up in boxes, which is
        // what value() relies on.
        hooks().showBox = [this](const std::string& text, unsigned) { boxes.push_back(text); };
        devCtx().devSize = 0x8000;
        chip("27C256");
    }

    void chip(const std::string& name)
    {
        device.selectDevice(device.findDevice(name));
        // Selecting a chip is itself logged; clearing the log leaves a test with just the entries
        // its script causes.
        device.log.clear();
    }

    // Runs the body of a function with tavikAdv published; answers its
    // return value as text (shown through alert, then taken off the boxes).
    std::string value(const std::string& code)
    {
        // String(r) turns any result into text, so the number 0 comes back as "0". A script that
        // throws gives its error text instead, which makes a comparison with the expected value
        // fail visibly.
        const std::string error = runScript(&adv, "var r = (function(){ " + code + " })(); tavikAdv.alert(String(r));",
                                            "tavikAdv");
        if (!error.empty())
            return error;
        if (boxes.empty())
            return "no value";
        // The answer is the last box, since alert() runs after the body. Taking it off leaves in
        // boxes just the messages that the body itself caused.
        std::string v = boxes.back();
        boxes.pop_back();
        return v;
    }

    CScriptProgObject adv;
    Lines boxes;
};

TEST_F(ProgObjectTest, WriteLockSendsOneBitThatWrapsEveryFour)
{
    // The fake engine keeps this many data bytes of each call, which matches the four bytes in the
    // masks below.
    engine.dataBytes = 4;
    struct Case {
        int bit;
        const char* mask;
    } cases[] = {{1, "01 00 00 00"}, {2, "02 00 00 00"}, {4, "08 00 00 00"}, {5, "01 00 00 00"}, {0, "08 00 00 00"}};
    for (const Case& c : cases) {
        engine.data.clear();
        engine.calls.clear();
        EXPECT_EQ(value("return tavikAdv.writeLock(" + std::to_string(c.bit) + ")"), "0");
        EXPECT_EQ(engine.calls, Lines{"miscwr 0 interactive"});
        ASSERT_EQ(engine.data.size(), 1u);
        // The bits count from 1 and wrap after 4: bit 4 gives 08, and bit 5 starts again at 01.
        // Bit 0 is the one before bit 1 and so wraps back to 08.
        EXPECT_EQ(hexBytes(engine.data[0]), c.mask) << c.bit;
    }
}

TEST_F(ProgObjectTest, SizeAndWidthOfTheCurrentDevice)
{
    device.orgSize = 32768;
    device.orgWidth = 8;
    EXPECT_EQ(value("return tavikAdv.size + ' ' + tavikAdv.width"), "32768 8");
    // Assigning to size and width has no effect and raises no error; an error would come back as
    // the text of value().
    EXPECT_EQ(value("tavikAdv.size = 1; tavikAdv.width = 2; return tavikAdv.size + ' ' + tavikAdv.width"),
              "32768 8");
}

TEST_F(ProgObjectTest, UnsupportedOperationsReportAndSendNothing)
{
    struct Case {
        const char* call;
        const char* report;
    } cases[] = {
        {"protect(true)", "Invalid operation protect for 27C256"},
        {"protect(false)", "Invalid operation protect for 27C256"},
        {"writeSecr()", "Invalid operation writeSecr for 27C256"},
        {"erase()", "Invalid operation erase for 27C256"},
        {"writeConf()", "Invalid operation writeConf for 27C256"},
    };
    for (const Case& c : cases) {
        boxes.clear();
        // The refusal is an ordinary return value of -1 plus one message, not an exception, so a
        // script can carry on after it.
        EXPECT_EQ(value(std::string("return tavikAdv.") + c.call), "-1") << c.call;
        EXPECT_EQ(boxes, Lines{c.report}) << c.call;
    }
    EXPECT_TRUE(engine.calls.empty());
}

TEST_F(ProgObjectTest, SupportedOperationsSendTheirSelection)
{
    chip("AM29F010");
    EngineContext& ctx = engineCtx();
    // A different fill for each selection shows in the data sent which of the four arrays an
    // operation took.
    ctx.protectSel.fill(0x11);
    ctx.secretSel.fill(0x22);
    ctx.sectorSel.fill(0x33);
    ctx.configSel.fill(0x44);
    // Each row sets the three device fields that decide what is allowed, then names the call, the
    // command expected and the byte that fills its data. writeSecr() appears twice because its
    // command depends on the device: option word 1 sends command 0, while option word 2 with class
    // 2 sends command 3. writeEncr() takes none of the selections and sends 0xFF.
    struct Case {
        int optionWord;
        uint32_t devClass;
        uint32_t hasConfig;
        const char* call;
        const char* sent;
        uint8_t byte;
    } cases[] = {
        {0, 0, 0, "protect(true)", "miscwr 4 interactive", 0x11},
        {0, 0, 0, "protect(false)", "miscwr 5 interactive", 0x11},
        {1, 0, 0, "writeSecr()", "miscwr 0 interactive", 0x22},
        {2, 2, 0, "writeSecr()", "miscwr 3 interactive", 0x22},
        {0x20, 0, 0, "erase()", "miscwr 1 interactive", 0x33},
        {0, 0, 1, "writeConf()", "miscwr 6 interactive", 0x44},
        {0, 0, 0, "writeEncr()", "miscwr 7 interactive", 0xFF},
    };
    engine.dataBytes = 4;
    for (const Case& c : cases) {
        devCtx().optionWord = c.optionWord;
        devCtx().devClass = c.devClass;
        devCtx().hasConfig = c.hasConfig;
        engine.calls.clear();
        engine.data.clear();
        EXPECT_EQ(value(std::string("return tavikAdv.") + c.call), "0") << c.call;
        EXPECT_EQ(engine.calls, Lines{c.sent}) << c.call;
        ASSERT_EQ(engine.data.size(), 1u);
        EXPECT_EQ(engine.data[0], std::vector<uint8_t>(4, c.byte)) << c.call;
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ProgObjectTest, MethodsAnswerTheirOperationsResult)
{
    engine.failing["blankCheck"] = -1;
    EXPECT_EQ(value("return tavikAdv.check()"), "-1");
    // A value other than -1 proves that the engine's result is passed through as it is, not
    // reduced to a plain failure code.
    engine.failing["fileLoadSave"] = -2;
    EXPECT_EQ(value("return tavikAdv.load('a.hex', true)"), "-2");
}

TEST_F(ProgObjectTest, FileMethods)
{
    // The fifth argument of saveTo, 9 here, does not reach the engine, which gets 0x0 in that
    // place; loadFrom does pass its 4 on as 0x4. The short forms load and save cover the whole
    // device, from 0 to the 0x8000 set in SetUp, and open the file in binary mode.
    struct Case {
        const char* call;
        const char* sent;
    } cases[] = {
        {"saveTo('o.bin', 1, 0, 256, 9, true)", "fileLoadSave 1 0 0x0 0x100 0x0 o.bin w 1"},
        {"saveTo('o.bin', 0, 16, 32, 9, false)", "fileLoadSave 0 0 0x10 0x20 0x0 o.bin w 0"},
        {"loadFrom('i.hex', 0, 16, 32, 4, true, true)", "fileLoadSave 0 1 0x10 0x20 0x4 i.hex r 1"},
        {"loadFrom('i.bin', 1, 0, 8, 0, false, false)", "fileLoadSave 1 0 0x0 0x8 0x0 i.bin r 0"},
        {"load('a.hex', true)", "fileLoadSave 1 1 0x0 0x8000 0x0 a.hex rb 1"},
        {"save('a.bin', false)", "fileLoadSave 1 1 0x0 0x8000 0x0 a.bin wb 0"},
    };
    for (const Case& c : cases) {
        engine.calls.clear();
        EXPECT_EQ(value(std::string("return tavikAdv.") + c.call), "0") << c.call;
        EXPECT_EQ(engine.calls, Lines{c.sent}) << c.call;
    }
}

TEST_F(ProgObjectTest, RangeMethodsWorkOnFromToFromPlusLength)
{
    // The four results are added up, so one call answering -1 while the others answer 0 would
    // change the sum.
    EXPECT_EQ(value("return tavikAdv.compare(16, 32) + tavikAdv.wcheck(16, 32) + tavikAdv.write(0, 256) + "
                    "tavikAdv.check()"),
              "0");
    // The second argument is a length: compare(16, 32) becomes the range 16 to 48. The blank check
    // takes no range and goes straight to the engine, so it is found in engine.calls instead.
    EXPECT_EQ(device.log, (Lines{"compareRange 16 48", "dataFitRange 16 48", "writeRange 0 256"}));
    EXPECT_EQ(engine.calls, Lines{"blankCheck"});
}

TEST_F(ProgObjectTest, ChipProperty)
{
    EXPECT_EQ(value("return tavikAdv.chip"), "27C256");
    EXPECT_EQ(value("tavikAdv.chip = 'PIC16F84A'; return tavikAdv.chip"), "PIC16F84A");
    EXPECT_EQ(device.log, Lines{"select 2"});
    // An unknown name shows a message and leaves the selection alone; the script runs on and reads
    // the old chip. The log below still holds the single select from the valid assignment.
    EXPECT_EQ(value("tavikAdv.chip = 'NOPE'; return tavikAdv.chip"), "PIC16F84A");
    EXPECT_EQ(boxes, Lines{"Unknown chip name\nNOPE"});
    EXPECT_EQ(device.log, Lines{"select 2"});
}

TEST_F(ProgObjectTest, PlainProperties)
{
    EXPECT_EQ(value("return tavikAdv.idents"), "Idents rrr");
    EXPECT_EQ(value("tavikAdv.idents = 'x'; return tavikAdv.idents"), "Idents rrr");
    EXPECT_FALSE(adv.confirm());
    EXPECT_EQ(value("tavikAdv.confirm = true; return tavikAdv.confirm"), "true");
    EXPECT_TRUE(adv.confirm());
    EXPECT_EQ(value("return tavikAdv.alert('hello')"), "0");
    // value() removed its own box with the "0", so the one the script asked for remains.
    EXPECT_EQ(boxes, Lines{"hello"});
}

}  // namespace
