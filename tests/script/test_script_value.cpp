/*
 * Checks how a JavaScript value is walked into native data: index or name pairs, raw bytes, or
 * formatted parameter text. Each fixture helper evaluates an expression, passes the result to
 * enumScriptValue with a sink and a maximum, and returns what the sink collected as text. The
 * tables of cases then compare that text, so one walk is tested through several sinks. The last
 * tests call the parameter table and the device name conversion directly, without an engine.
 */
#include "script/script_value.h"

#include <gtest/gtest.h>

#include <QJSEngine>

#include <string>
#include <vector>

#include "tests/script/exec_fixture.h"

namespace {

using exectest::hexBytes;

// Evaluates a script expression in an engine of the test's own.
class ScriptValueTest : public ::testing::Test {
protected:
    // A script that throws yields an error value: the check fails and names the expression, but
    // the value is still returned and walked.
    QJSValue value(const char* expression)
    {
        const QJSValue v = js.evaluate(QString::fromUtf8(expression));
        EXPECT_FALSE(v.isError()) << expression << ": " << v.toString().toStdString();
        return v;
    }

    std::string pairs(const char* expression, int max = 128)
    {
        struct Sink : IInsertVal {
            std::string text;
            void insert(const QString& name, const QJSValue& v) override
            {
                text += (text.empty() ? "" : " ") + name.toStdString() + "=" + v.toString().toStdString();
            }
        } sink;
        enumScriptValue(sink, max, value(expression));
        return sink.text;
    }

    std::string bytes(const char* expression, std::size_t room = 128)
    {
        // The 0xAA fill makes a byte that was counted but not written stand out in the result.
        std::vector<uint8_t> out(room, 0xAA);
        CInsertCharArr sink(out.data(), room);
        enumScriptValue(sink, static_cast<int>(room), value(expression));
        out.resize(sink.count());
        return hexBytes(out);
    }

    std::string params(const char* expression)
    {
        CInsertPar sink;
        enumScriptValue(sink, kScriptParamsMax, value(expression));
        return sink.text();
    }

    QJSEngine js;
    // Declared after js, so it is set up once the engine exists and is torn down before the engine
    // goes.
    ScriptEngineScope scope{&js};
};

TEST_F(ScriptValueTest, PairsOfEachKindOfValue)
{
    // An int32 is walked as four signed bytes, lowest first: 0x0000FF01 gives 1, then 0xFF read as
    // -1, then 0 and 0.
    struct Case {
        const char* expression;
        std::string expected;
    } cases[] = {
        {"0x0000FF01", "0=1 1=-1 2=0 3=0"},
        {"-2", "0=-2 1=-1 2=-1 3=-1"},
        {"0x7FFFFFFF", "0=-1 1=-1 2=-1 3=127"},
        {"1.5", ""},
        {"4294967295", ""},  // integral, but not within int32
        {"true", ""},
        {"'abc'", ""},
        {"null", ""},
        {"undefined", ""},
        {"[7, 8]", "0=7 1=8"},
        // Object.keys order: indices ascending, then insertion order.
        {"(function(){ var o = {b: 1, a: 2}; o[5] = 3; o[1] = 4; return o; })()", "1=4 5=3 b=1 a=2"},
        // Never an array's length, never a non-enumerable or inherited property.
        {"(function(){ var a = [1]; a.x = 2; return a; })()", "0=1 x=2"},
        {"(function(){ var o = Object.create({inherited: 1}); Object.defineProperty(o, 'hidden', {value: 2}); "
         "o.shown = 3; return o; })()",
         "shown=3"},
        {"({length: 9})", "length=9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pairs(c.expression), c.expected) << c.expression;
}

TEST_F(ScriptValueTest, TheWalkStopsAtTheMaximum)
{
    EXPECT_EQ(pairs("[1, 2, 3]", 2), "0=1 1=2");
    EXPECT_EQ(pairs("0x04030201", 3), "0=1 1=2 2=3");
    EXPECT_EQ(pairs("[1, 2, 3]", 0), "");
    EXPECT_EQ(pairs("5", 0), "");
}

TEST_F(ScriptValueTest, BytesOfEachKindOfElement)
{
    // Integral numbers keep their low byte: 256 gives 00, 0x1FF gives FF, and -129.7 is cut to
    // -129, which is 7F. Inside an array true gives FF and false 00, while strings, objects and
    // null give FF.
    struct Case {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"0x0000FF01", "01 FF 00 00"},
        {"[1, 2, 3]", "01 02 03"},
        {"[1.5, true, 'a', {}]", "01 FF FF FF"},
        {"[false, -1, 256, 0x1FF, -129.7, [1], null]", "00 FF 00 FF 7F FF FF"},
        {"2.5", ""},
        {"'0x12'", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bytes(c.expression), c.expected) << c.expression;
}

TEST_F(ScriptValueTest, BytesNeverGoBeyondTheRoom)
{
    const std::string all = bytes("(function(){ var a = []; for (var i = 0; i < 200; ++i) a.push(i); return a; })()");
    std::vector<uint8_t> first128;
    for (int i = 0; i < 128; ++i)
        first128.push_back(static_cast<uint8_t>(i));
    EXPECT_EQ(all, hexBytes(first128));

    // A sink asked for more pairs than it has room for still stops.
    std::vector<uint8_t> out(3, 0xAA);
    // The guard goes in before the sink takes out.data(), because push_back may move the buffer.
    out.push_back(0x55);  // guard
    CInsertCharArr sink(out.data(), 3);
    enumScriptValue(sink, 10, value("[1, 2, 3, 4, 5]"));
    EXPECT_EQ(hexBytes(out), "01 02 03 55");
}

TEST_F(ScriptValueTest, ParameterItems)
{
    // The output follows the object's own order and drops unknown names and values that are no
    // usable number. True counts as -1 hundredths, hence 00.-1, while ivcc and ivpp are cut to
    // whole numbers.
    struct Case {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"({vcp: 5.5, zzz: 1, ivcc: 120})", "vcp=05.50,ivcc=120"},
        {"({tim1: 8})", "tim1=08.00"},
        {"({vcp: 5.004, upr: 12.5, ivpp: 150.9})", "vcp=05.00,upr=12.50,ivpp=150"},
        {"({vcp: 0.29})", "vcp=00.29"},  // 28.999... without the 0.0001
        {"({Vcp: 5})", ""},                 // names are case-sensitive
        {"({tim: true, nwr: false})", "tim=00.-1,nwr=00.00"},
        {"({vcp: '5', ivcc: null, upr: 1e300})", ""},
        {"5", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(params(c.expression), c.expected) << c.expression;
}

TEST_F(ScriptValueTest, AtMostSixteenPairsCount)
{
    // 16 unknown names first: the known one after them is never reached.
    std::string expression = "({";
    // Unknown names use up the limit too: x0 to x15 fill all sixteen places, so vcp would be the
    // seventeenth pair.
    for (int i = 0; i < 16; ++i)
        expression += "x" + std::to_string(i) + ": 1, ";
    expression += "vcp: 5})";
    EXPECT_EQ(params(expression.c_str()), "");
}

TEST_F(ScriptValueTest, ScriptParameterTable)
{
    // Kind 1 goes with the two-decimal items above, kind 2 with the whole-number ones, and 0 means
    // the name is not in the table.
    EXPECT_EQ(scriptParamKind("vcp"), 1);
    EXPECT_EQ(scriptParamKind("ivcc"), 2);
    EXPECT_EQ(scriptParamKind("ivpp"), 2);
    EXPECT_EQ(scriptParamKind("tim1"), 1);
    EXPECT_EQ(scriptParamKind("tim3"), 0);
}

TEST(ScriptDeviceName, NamesBecomeDeviceListBytes)
{
    // The expected bytes below are split into several literals because a hex escape takes in every
    // hex digit after it: \xCA followed directly by 573 would be read as one escape.
    EXPECT_EQ(scriptDeviceName(QStringLiteral("27C256")), "27C256");
    // Cyrillic is in Windows-1251.
    EXPECT_EQ(scriptDeviceName(QString::fromUtf8("К573РФ2")), "\xCA" "573\xD0\xD4" "2");
    EXPECT_TRUE(isValidDeviceName(scriptDeviceName(QString::fromUtf8("К573РФ2"))));
    // A character it cannot hold names no device, and shows as '?'.
    const std::string cannot = scriptDeviceName(QString::fromUtf8("27C256\xE4\xB8\xAD"));
    // The three UTF-8 bytes are one character, so the display shows a single '?'.
    EXPECT_FALSE(isValidDeviceName(cannot));
    EXPECT_EQ(deviceNameForDisplay(cannot), "27C256?");
}

}  // namespace
