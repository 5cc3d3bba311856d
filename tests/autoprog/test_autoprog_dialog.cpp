// The simple autoprogramming dialog.
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "autoprog/autoprog_dialog.h"
#include "autoprog/script_builder.h"
#include "common/file_helpers.h"
#include "common/hooks.h"
#include "common/settings_vars.h"
#include "common/um_codes.h"
#include "tests/autoprog/fake_device.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/ui_test_util.h"
#include "tests/ui/xlist_fixtures.h"
#include "ui/help.h"
#include "ui/ui_helpers.h"

namespace {

// The fixture puts the shared state in a known order: UI state, hooks and settings are reset
// first, then the frame is replaced by a lambda that logs what the dialog sends. The tests read
// that log to tell a run from a save.
class AutoprogDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::resetUiState();
        resetAutoprogHooks();
        optAutoprogAdv = 0;
        const AutoprogBox* boxes = autoprogBoxes();
        // Every box setting is cleared, since the settings are globals and the dialog takes its
        // ticks from them when it opens.
        for (std::size_t i = 0; i < autoprogBoxCount(); ++i)
            *boxes[i].setting = 0;
        // The stub logs the message code and drops both parameters. A single code gets a real
        // answer, areaBits; others get 0.
        hooks().sendMainFrame = [this](unsigned code, uintptr_t, intptr_t) -> intptr_t {
            sent.push_back(code);
            return code == UM_GET_MEM_AREAS ? areaBits : 0;
        };
    }
    void TearDown() override
    {
        // The lambda holds this fixture's pointer, so it must be gone before the fixture is
        // destroyed.
        hooks().sendMainFrame = nullptr;
        resetAutoprogHooks();
        ui::resetUiState();
    }
    static QPushButton* button(QWidget& dlg, int id) { return qobject_cast<QPushButton*>(findItem(&dlg, id)); }

    FakeDevice device;
    std::vector<unsigned> sent;
    // 7 joins 5 (main and configuration) with 2 (EEPROM), so all three areas are reported unless a
    // test changes it.
    intptr_t areaBits = 7;
};

TEST_F(AutoprogDialog, BoxesFollowTheirSettingsAndTheDevice)
{
    aprgProgram = 1;
    // Set before the dialog is built, because the boxes of ids 7 and 9 are expected to be disabled
    // as soon as it shows.
    device.unavailable = {7, 9};
    CAutoProgDialog dlg;
    waitActive(dlg);
    EXPECT_EQ(dlg.windowTitle(), "Autoprogramming");
    EXPECT_EQ(dlg.property("dialogId").toInt(), 149);
    const std::pair<int, int> ids[] = {{0, 1053}, {1, 1052}, {2, 1058}, {3, 1054}, {4, 1055},
                                       {6, 1056}, {7, 1060}, {8, 1061}, {9, 1062}, {10, 1063}};
    for (const auto& [id, ctrl] : ids) {
        ASSERT_NE(dlg.box(id), nullptr) << id;
        EXPECT_EQ(dlg.box(id)->property("ctrlId").toInt(), ctrl);
        EXPECT_EQ(dlg.box(id)->isEnabled(), id != 7 && id != 9) << id;
    }
    EXPECT_EQ(dlg.box(4)->text(), "Program");
    EXPECT_TRUE(dlg.box(4)->isChecked());
    EXPECT_FALSE(dlg.box(0)->isChecked());
    // Id 5 has no command row and no box, so the lookup gives null and not some neighbour's box.
    EXPECT_EQ(dlg.box(5), nullptr);
    int topic = 0;
    ui::setHelpHandler([&](int t) { topic = t; });
    QTest::keyClick(&dlg, Qt::Key_F1);
    EXPECT_EQ(topic, 44);
    writeShot(dlg, "autoprog_simple.png");
}

TEST_F(AutoprogDialog, StartStoresTheBoxesAndRunsStayingOpen)
{
    CAutoProgDialog dlg;
    waitActive(dlg);
    dlg.box(0)->setChecked(true);
    dlg.box(6)->setChecked(true);
    button(dlg, 1051)->click();
    EXPECT_EQ(aprgErDev, 1);
    EXPECT_EQ(aprgCmp, 1);
    EXPECT_EQ(aprgProgram, 0);
    // The whole log is compared: Start sends the run message once and does not ask for the memory
    // areas.
    EXPECT_EQ(sent, (std::vector<unsigned>{UM_RUN_AUTOPROG}));
    EXPECT_TRUE(dlg.isVisible());
    button(dlg, 2)->click();
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(AutoprogDialog, SaveScriptWritesTheTickedOperations)
{
    TempDir dir;
    const std::string path = dir.file("simple.js");
    device.name = "PIC16F84";
    device.config = {0x3F, 0x0A};
    device.erase = 0x20;
    areaBits = 5;  // main and configuration
    autoprogHooks().chooseSaveFile = [&](const std::string&, const std::string&, const std::string&,
                                         std::string& chosen) {
        chosen = path;
        return true;
    };
    CAutoProgDialog dlg;
    waitActive(dlg);
    for (int id : {0, 4, 6})
        dlg.box(id)->setChecked(true);
    button(dlg, 1089)->click();
    // Saving asks for the areas to write the header but sends no run message, so nothing is
    // programmed.
    EXPECT_EQ(sent, (std::vector<unsigned>{UM_GET_MEM_AREAS}));
    EXPECT_EQ(readFileBytes(path), readFileBytes(std::string(ZEL_SOURCE_DIR) + "/tests/golden/autoprog_simple.js"));
    // Box 4 was ticked in the dialog alone, so a setting of 1 shows that saving stores the boxes
    // as Start does.
    EXPECT_EQ(aprgProgram, 1);
}

TEST(AutoprogAreas, FromTheFramesBits)
{
    const MemAreas a = memAreasFromBits(5);
    EXPECT_TRUE(a.isMain);
    EXPECT_TRUE(a.isConfig);
    EXPECT_FALSE(a.isEeprom);
    EXPECT_TRUE(memAreasFromBits(2).isEeprom);
    EXPECT_FALSE(memAreasFromBits(2).isMain);
}

} // namespace
