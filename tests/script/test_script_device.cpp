// The script objects over the real device list, selection and parameters,
// with a copy of the library made by the fixture generator.
#include "script/script_exec_env.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "buffers/device_context.h"
#include "common/hooks.h"
#include "devdb/dev_library.h"
#include "devdb/devdb_context.h"
#include "devdb/par_base.h"
#include "script/prog_exe.h"
#include "script/script_prog_object.h"
#include "script/script_value.h"
#include "script/tavik_object.h"
#include "tests/script/exec_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using exectest::ExecTest;

class ScriptDeviceTest : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        resetDevdbState();
        setScriptDevice(nullptr);  // the real one
        consoleMode();
        const std::string cmd = std::string("cp -r '") + ZEL_FIXTURE_LIB + "'/. '" + lib.path() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        ASSERT_TRUE(openDevLibrary(lib.path() + "/qm401.mlb"));
        ASSERT_EQ(loadDevBase(), 0);
        buildNameTables();
        devdbCtx().libDir = lib.path();
    }
    void TearDown() override
    {
        resetDevdbState();
        ExecTest::TearDown();
    }

    std::string params()
    {
        std::string text;
        paramsToText(text, false);
        return text;
    }

    TempDir lib;
};

TEST_F(ScriptDeviceTest, ChipAssignmentSelectsTheDevice)
{
    CScrptObject0 tavik;
    progExe().beginScript();
    EXPECT_EQ(runScript(&tavik, "tavik.chip = '27C256'"), "");
    ASSERT_NE(devCtx().devName, nullptr);
    EXPECT_STREQ(devCtx().devName, "27C256");
    EXPECT_EQ(devCtx().devSize, 32768u);
    EXPECT_TRUE(progExe().chipSet());
    EXPECT_EQ(runScript(&tavik, "if (tavik.chip !== '27C256') throw tavik.chip"), "");

    CScriptProgObject adv;
    EXPECT_EQ(runScript(&adv, "if (tavikAdv.size !== 32768 || tavikAdv.width !== 8) throw 'organization'",
                        "tavikAdv"),
              "");
    EXPECT_EQ(runScript(&adv, "tavikAdv.chip = 'PIC16F84A'", "tavikAdv"), "");
    EXPECT_STREQ(devCtx().devName, "PIC16F84A");
}

TEST_F(ScriptDeviceTest, UnknownAndUnrepresentableNamesMatchNoDevice)
{
    IScriptDevice& device = scriptDevice();
    EXPECT_GE(device.findDevice("27C256"), 0);
    EXPECT_EQ(device.findDevice("NOPE"), -1);
    EXPECT_EQ(device.findDevice(scriptDeviceName(QString::fromUtf8("27C256\xE4\xB8\xAD"))), -1);
    EXPECT_EQ(device.findDevice(std::string("27C256\0", 7)), -1);
}

TEST_F(ScriptDeviceTest, ParameterTextSurvivesTheTripThroughAScript)
{
    // tim1 is a type-7 and tim a type-8 parameter here: an index either way.
    CScrptObject0 tavik;
    progExe().beginScript();
    ASSERT_EQ(runScript(&tavik, "tavik.chip = 'PAL16L8'"), "");
    paramsFromText("tim1=5,tim=16,upr=15.05");
    const std::string before = params();
    ASSERT_NE(before.find("tim1=5,tim=16"), std::string::npos) << before;

    // The script the parameter text gives: each value as a number.
    std::string object;
    for (const std::string& item : strlist(before, ",", true)) {
        const std::size_t equals = item.find('=');
        object += (object.empty() ? "" : ", ") + item.substr(0, equals) + ": " + item.substr(equals + 1);
    }
    // Leading zeros would make octal literals; the script writer drops them.
    std::string script = "tavik.deviceParams({" + object + "})";
    for (std::size_t at = 0; (at = script.find(": 0", at)) != std::string::npos;)
        script.erase(at + 2, 1);

    progExe().beginScript();
    paramsFromText("tim1=2,tim=3,upr=12.00");
    ASSERT_NE(params(), before);
    EXPECT_EQ(runScript(&tavik, script), "") << script;
    EXPECT_EQ(params(), before) << script;

    // The run's own parameters go at its end, the saved ones come back.
    paramsFromText("tim1=2,tim=3,upr=12.00");
    progExe().endScript();
    EXPECT_EQ(params(), before);
}

}  // namespace
