// The advanced autoprogramming dialog and the device-parameter action's editor.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "autoprog/autoprog_adv.h"
#include "autoprog/autoprog_device.h"
#include "autoprog/edit_param_script.h"
#include "autoprog/prg_commands.h"
#include "common/file_helpers.h"
#include "common/hooks.h"
#include "common/settings_vars.h"
#include "common/um_codes.h"
#include "devdb/config_desc.h"
#include "devdb/gui/select_chip.h"
#include "devdb/par_base.h"
#include "engine/command_layer.h"
#include "engine/engine_context.h"
#include "script/decomp_prog.h"
#include "script/script.h"
#include "script/script_exec_env.h"
#include "script/script_object_set.h"
#include "tests/devdb/devdb_fixture.h"
#include "tests/ui/ui_test_util.h"
#include "tests/ui/xlist_fixtures.h"
#include "ui/file_chooser.h"
#include "ui/image_button.h"
#include "ui/xlist_ctrl.h"

namespace {

// Gives each test a fresh engine context, script state and device library. `advanced` plays the
// stored action list: the dialog loads it when built and writes it back on exit.
class AutoprogAdv : public DevdbTest {
protected:
    void SetUp() override
    {
        // The resets come first and the hooks are set last, because a reset after them would throw
        // them away again.
        DevdbTest::SetUp();
        ui::resetUiState();
        resetEngineContext();
        installConfigDescHooks();
        resetAutoprogHooks();
        resetScriptExecState();
        copyFixture(dir.path());
        loadLibrary(dir.path());
        optAutoprogAdv = 1;
        hooks().createPrgCommand = createPrgCommand;
        // Hands out the fixture's own list, so a test can read there what the dialog stored.
        autoprogHooks().advancedList = [this] { return &advanced; };
        // `areaBits` is read at each call, so a test may change it up to the moment the dialog
        // asks. Other messages are answered with 0.
        hooks().sendMainFrame = [this](unsigned code, uintptr_t, intptr_t) -> intptr_t {
            return code == UM_GET_MEM_AREAS ? areaBits : 0;
        };
    }
    void TearDown() override
    {
        // The chooser and the hooks capture the fixture, so they have to be dropped before it is
        // destroyed.
        ui::setFileChooser(nullptr);
        hooks().sendMainFrame = nullptr;
        resetScriptExecState();
        resetAutoprogHooks();
        decompProg().reset();
        resetEngineContext();
        resetConfigDescState();
        ui::resetUiState();
        DevdbTest::TearDown();
    }

    void setAdvanced(std::initializer_list<int> ids)
    {
        // Replaces the stored list. Call it before the dialog is built, which is when the list is
        // loaded.
        advanced.clear();
        for (int id : ids)
            advanced.push_back(createPrgCommand(id));
    }
    static std::vector<int> ids(const CDListCtrl& list)
    {
        std::vector<int> out;
        // Ids are collected in row order, so comparing the result checks the order of the actions
        // as well.
        for (int row = 0; row < list.getItemCount(); ++row)
            out.push_back(list.action(row)->descriptor()->id);
        return out;
    }
    static std::vector<int> ids(const ptrlist<IPrgCommand>& list)
    {
        std::vector<int> out;
        for (const IPrgCommand* a : list)
            out.push_back(a->descriptor()->id);
        return out;
    }
    static int availableRow(const CAutoprogAdv& dlg, int id)
    {
        // Rows shift with the device's supported actions, so tests look an action up by id through
        // the descriptor pointer kept as item data. -1 means it is not offered.
        for (int row = 0; row < dlg.availableList()->getItemCount(); ++row)
            if (reinterpret_cast<const PrgCommandDescr*>(dlg.availableList()->getItemData(row))->id == id)
                return row;
        return -1;
    }
    // The bridge's part: the script thread's notices run on the UI thread.
    void routeNotices(CAutoprogAdv& dlg)
    {
        // The notice arrives on the script thread, and the blocking call holds that thread until
        // the UI thread has filled `answer`. The UI thread must therefore keep running events
        // meanwhile, as qWaitFor() does; a call from the UI thread itself would deadlock.
        scriptExecHooks().sendDecomp = [&dlg](quintptr, unsigned code, uintptr_t w, intptr_t l) -> intptr_t {
            intptr_t answer = 0;
            QMetaObject::invokeMethod(
                qApp, [&] { answer = dlg.onBridgeMessage(code, w, l); }, Qt::BlockingQueuedConnection);
            return answer;
        };
    }
    void chooseFile(const std::string& path)
    {
        // Accepts `path` without a window and records the request, so a test can check what was
        // asked for and how often.
        ui::setFileChooser([this, path](const ui::FileRequest& r, std::string& out) {
            requests.push_back(r);
            out = path;
            return true;
        });
    }
    static std::string paramText()
    {
        // Takes the parameters from the current device, so equal texts before and after an edit
        // show that the device was left alone.
        std::string t;
        paramsToText(t, false);
        return t;
    }

    TempDir dir;
    ptrlist<IPrgCommand> advanced;
    intptr_t areaBits = 4;
    std::vector<ui::FileRequest> requests;
    // The dialogs get a pointer to it. As a fixture member it outlives each dialog, which is a
    // local of its test.
    CScript runner{scriptObjectSetFactory()};
};

TEST_F(AutoprogAdv, OffersTheSupportedActionsAndLoadsTheStoredList)
{
    select("27C256");
    setAdvanced({8, 4, 6});  // no protection on a ROM
    CAutoprogAdv dlg(&runner);
    waitActive(dlg);
    EXPECT_EQ(dlg.property("dialogId").toInt(), 188);
    EXPECT_EQ(dlg.topInset(), 40);
    // Of the stored {8, 4, 6} the unsupported 8 is dropped and the rest keep their order.
    EXPECT_EQ(ids(*dlg.chosenList()), (std::vector<int>{4, 6}));
    EXPECT_EQ(availableRow(dlg, 8), -1);
    EXPECT_EQ(availableRow(dlg, 10), -1);
    EXPECT_EQ(availableRow(dlg, 0), -1);  // no erase on an EPROM
    EXPECT_EQ(dlg.availableList()->item(0)->text(0), "Blank Check");
    EXPECT_EQ(dlg.availableList()->getSel(), 0);
    EXPECT_EQ(dlg.chip(), "27C256");
    EXPECT_EQ(dlg.chipEdit()->text(), "27C256");
    EXPECT_TRUE(dlg.imageButton(1088)->isEnabled());
    EXPECT_FALSE(dlg.areaBox(1101)->isEnabled());  // no EEPROM
    EXPECT_FALSE(dlg.areaBox(1102)->isEnabled());
    EXPECT_TRUE(dlg.imageButton(1090)->hasDisabledImage());
    for (int id : {1097, 1089, 1088, 1090})
        EXPECT_EQ(dlg.imageButton(id)->style(), 20) << id;
    for (int id : {1055, 1056, 1057, 1058})
        EXPECT_EQ(dlg.imageButton(id)->style(), 4) << id;
    // The parameters button stays at the top right.
    dlg.resize(dlg.width() + 80, dlg.height());
    // QRect::right() is the last column inside the rectangle, so width - 11 leaves ten free
    // columns: in a dialog 400 wide the button ends at 389 and 390 to 399 stay empty.
    EXPECT_EQ(dlg.imageButton(1090)->geometry().right(), dlg.width() - 11);
}

TEST_F(AutoprogAdv, ListEditsAndTheirButtons)
{
    select("27C256");
    advanced.clear();
    CAutoprogAdv dlg(&runner);
    waitActive(dlg);
    CDListCtrl& chosen = *dlg.chosenList();
    EXPECT_FALSE(dlg.imageButton(1088)->isEnabled());  // nothing chosen

    // Add: at the top without a selection, else after it.
    dlg.availableList()->selectItem(availableRow(dlg, 4));
    dlg.onAdd();
    dlg.availableList()->selectItem(availableRow(dlg, 1));
    dlg.onAdd();
    // The list is {4, 1} by now, since the second add went in after the first. With row 0
    // selected, 6 lands between them, and the added row becomes the selected one.
    chosen.selectItem(0);
    dlg.availableList()->selectItem(availableRow(dlg, 6));
    dlg.onAdd();
    EXPECT_EQ(ids(chosen), (std::vector<int>{4, 6, 1}));
    EXPECT_EQ(chosen.getSel(), 1);
    EXPECT_TRUE(dlg.imageButton(1088)->isEnabled());

    // Parameters only for an action that has them.
    chosen.selectItem(2);  // Blank Check
    EXPECT_FALSE(dlg.imageButton(1090)->isEnabled());
    chosen.selectItem(0);  // Program
    EXPECT_TRUE(dlg.imageButton(1090)->isEnabled());

    // Moves: nothing at the ends.
    dlg.onMoveUp();
    EXPECT_EQ(ids(chosen), (std::vector<int>{4, 6, 1}));
    // The selection travels with the action: 4 goes from row 0 to row 1 and stays selected, so
    // repeated presses keep moving the same action.
    dlg.onMoveDown();
    EXPECT_EQ(ids(chosen), (std::vector<int>{6, 4, 1}));
    EXPECT_EQ(chosen.getSel(), 1);
    // 4 is at row 1 now and row 2 holds 1, so moving down does nothing, while the move up that
    // follows swaps 1 with 4.
    chosen.selectItem(2);
    dlg.onMoveDown();
    EXPECT_EQ(ids(chosen), (std::vector<int>{6, 4, 1}));
    dlg.onMoveUp();
    EXPECT_EQ(ids(chosen), (std::vector<int>{6, 1, 4}));

    // Remove (the Delete key too): the row at the place, or the last one.
    chosen.selectItem(0);
    // Sent to the list, not to the dialog, as the key acts where the focus is. {6, 1, 4} loses row
    // 0 and the selection stays at place 0, now on action 1.
    QTest::keyClick(&chosen, Qt::Key_Delete);
    EXPECT_EQ(ids(chosen), (std::vector<int>{1, 4}));
    EXPECT_EQ(chosen.getSel(), 0);
    // Row 1 is the last one, so after its removal there is no row at that place and the selection
    // falls back to row 0.
    chosen.selectItem(1);
    dlg.onRemove();
    EXPECT_EQ(ids(chosen), (std::vector<int>{1}));
    EXPECT_EQ(chosen.getSel(), 0);
    dlg.onRemove();
    EXPECT_EQ(chosen.getItemCount(), 0);
    // Removing the last action disables the button again, as in the empty list at the start.
    EXPECT_FALSE(dlg.imageButton(1088)->isEnabled());
}

TEST_F(AutoprogAdv, ExitStoresTheChosenActions)
{
    select("27C256");
    setAdvanced({1});
    {
        CAutoprogAdv dlg(&runner);
        waitActive(dlg);
        // Selecting action 1 makes the added 6 go in after it, which fixes the order checked at
        // the end.
        dlg.chosenList()->selectItem(0);
        dlg.availableList()->selectItem(availableRow(dlg, 6));
        dlg.onAdd();
        qobject_cast<QPushButton*>(findItem(&dlg, 1))->click();
        EXPECT_EQ(dlg.result(), 1);
    }
    // Checked once the dialog is destroyed, so the stored actions must not depend on it.
    EXPECT_EQ(ids(advanced), (std::vector<int>{1, 6}));
}

TEST_F(AutoprogAdv, AnotherChipDropsTheActionsItDoesNotSupport)
{
    select("87C51");
    // Set after select(), which chooses the device whose options this changes. The assertion below
    // makes sure that 8 is supported at first, or its later removal would prove nothing.
    devCtx().optionWord |= 0x200;  // this one has protection
    ASSERT_TRUE(isActionSupported(8));
    setAdvanced({8, 4});
    CAutoprogAdv dlg(&runner);
    waitActive(dlg);
    ASSERT_EQ(ids(*dlg.chosenList()), (std::vector<int>{8, 4}));
    // onSelectChip() blocks in a modal dialog, so the answer is queued beforehand and runs inside
    // that dialog's event loop. It types the name into the filter and accepts.
    QTimer::singleShot(0, [] {
        auto* chip = qobject_cast<CSelectChipAdv*>(QApplication::activeModalWidget());
        ASSERT_NE(chip, nullptr);
        for (char c : std::string("27C256"))
            chip->addFilterChar(c);
        chip->done(1);
    });
    dlg.onSelectChip();
    EXPECT_EQ(dlg.chip(), "27C256");
    EXPECT_EQ(dlg.chipEdit()->text(), "27C256");
    EXPECT_EQ(ids(*dlg.chosenList()), (std::vector<int>{4}));
}

// The header takes the boxes as they are, a disabled EEPROM box included.
TEST_F(AutoprogAdv, SaveWritesTheTickedAreas)
{
    struct Case {
        const char* chip;
        intptr_t bits;
        const char* header;
    };
    // The areas come from the bits: 2 ticks the EEPROM alone and 6, being 4 + 2, adds main memory.
    // The 27C256 has no EEPROM, so its box is disabled but still ticked, and the header says
    // isEeprom=true all the same.
    for (const Case& c : {Case{"PIC16F84A", 2, "isConfig=false;\n    isMain=false;\n    isEeprom=true;\n"},
                          Case{"27C256", 6, "isConfig=false;\n    isMain=true;\n    isEeprom=true;\n"}}) {
        SCOPED_TRACE(c.chip);
        select(c.chip);
        areaBits = c.bits;
        setAdvanced({4});
        const std::string path = dir.path() + "/saved.js";
        autoprogHooks().chooseSaveFile = [&](const std::string&, const std::string&, const std::string&,
                                             std::string& out) {
            out = path;
            return true;
        };
        CAutoprogAdv dlg(&runner);
        waitActive(dlg);
        dlg.onSaveToFile();
        const std::string text = readFileBytes(path);
        // The chip line and the three flags are searched as one string, so their order and spacing
        // are checked too.
        EXPECT_NE(text.find(std::string("chip=\"") + c.chip + "\";\n    " + c.header), std::string::npos) << text;
        EXPECT_NE(text.find("program(-1,-1);"), std::string::npos) << text;
    }
}

TEST_F(AutoprogAdv, LoadRecordsTheScriptIntoTheList)
{
    select("87C51");
    areaBits = 7;
    // Action 8 starts out in the list and must be gone afterwards: loading replaces the list and
    // does not append to it.
    setAdvanced({8});
    // The script clears isMain and says nothing of isEeprom. Of the boxes ticked by the bits 7,
    // 1100 must therefore lose its tick and 1102 keep it.
    const std::string path = dir.write("rec.js", "with( tavik ) {\n    chip=\"27C256\";\n    isMain=false;\n"
                                                 "    program(-1,-1);\n    compare(-1,-1);\n}");
    CAutoprogAdv dlg(&runner);
    waitActive(dlg);
    // Has to be in place before the load, because the script reports its chip, areas and actions
    // through this route.
    routeNotices(dlg);
    chooseFile(path);
    dlg.onLoadFromFile();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].open);
    EXPECT_EQ(requests[0].defaultExt, "js");
    EXPECT_EQ(requests[0].filter, "Script File (*.js)|*.js|All files(*.*)|*.*||");
    // The load only starts the script, so the results may be read once the run has ended. Waiting
    // this way also runs the events that deliver the script's notices.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.isRunning(); }, 20000));
    EXPECT_EQ(ids(*dlg.chosenList()), (std::vector<int>{4, 6}));
    EXPECT_EQ(dlg.chip(), "27C256");
    EXPECT_EQ(devCtx().devIndex, indexOf("27C256"));
    EXPECT_FALSE(dlg.areaBox(1100)->isChecked());
    EXPECT_TRUE(dlg.areaBox(1102)->isChecked());
    EXPECT_TRUE(dlg.imageButton(1088)->isEnabled());
}

TEST_F(AutoprogAdv, LoadOfAnUnknownChipKeepsTheOtherSettings)
{
    select("27C256");
    areaBits = 7;
    // The chip line comes first on purpose: the lines after it must still take effect, so the
    // unknown name may not end the script.
    const std::string path = dir.write("rec.js", "with( tavik ) {\n    chip=\"NOSUCH\";\n    isMain=false;\n"
                                                 "    blankCheck();\n}");
    CAutoprogAdv dlg(&runner);
    waitActive(dlg);
    routeNotices(dlg);
    chooseFile(path);
    dlg.onLoadFromFile();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.isRunning(); }, 20000));
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Unknown chip name"), messages.end());
    EXPECT_EQ(devCtx().devIndex, indexOf("27C256"));
    EXPECT_FALSE(dlg.areaBox(1100)->isChecked());
    // The recorded blankCheck() has id 1.
    EXPECT_EQ(ids(*dlg.chosenList()), (std::vector<int>{1}));
}

TEST_F(AutoprogAdv, LoadOfAMissingFileRecordsNothing)
{
    select("27C256");
    setAdvanced({4});
    CAutoprogAdv dlg(&runner);
    waitActive(dlg);
    // No notices are routed in this test, because the load has to give up before a script starts.
    // The count of finished runs confirms it.
    chooseFile(dir.path() + "/none.js");
    dlg.onLoadFromFile();
    EXPECT_FALSE(dlg.isRunning());
    EXPECT_EQ(messages, (std::vector<std::string>{"File not found"}));
    EXPECT_EQ(ids(*dlg.chosenList()), (std::vector<int>{4}));
    EXPECT_EQ(runner.finishedRuns(), 0u);
}

// A run keeps the device, the list and the script to itself until it ends,
// and closing waits for it.
TEST_F(AutoprogAdv, CloseDuringARunStopsItAndWaitsForItsEnd)
{
    select("27C256");
    setAdvanced({4});
    // The script does not end by itself, so the run can finish only by being stopped.
    const std::string path = dir.write("loop.js", "while(true){}");
    CAutoprogAdv dlg(&runner);
    waitActive(dlg);
    routeNotices(dlg);
    dlg.chosenList()->selectItem(0);
    // The parameters button is enabled before the run, so finding it disabled below is the run's
    // doing and not that of an empty selection.
    ASSERT_TRUE(dlg.imageButton(1090)->isEnabled());
    chooseFile(path);
    dlg.onLoadFromFile();
    // Waits for the runner itself, so that the close below meets a script that is really
    // executing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner.isRunning(); }, 20000));
    EXPECT_TRUE(dlg.isRunning());
    for (int id : {1088, 1090, 1097, 1089, 1056, 1055})
        EXPECT_FALSE(dlg.imageButton(id)->isEnabled()) << id;
    EXPECT_FALSE(dlg.chipButton()->isEnabled());
    // The exit button stays usable, since the user must be able to leave during a run.
    EXPECT_TRUE(findItem(&dlg, 1)->isEnabled());
    dlg.onStart();  // refused
    dlg.onLoadFromFile();
    // Still the one request from the first load: the second was refused before the file chooser
    // opened.
    EXPECT_EQ(requests.size(), 1u);

    // Escape asks the script to stop but does not hide the dialog yet. It closes once the end of
    // the run has been handled, with the cancel result 2.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.isVisible(); }, 20000));
    EXPECT_FALSE(dlg.isRunning());
    EXPECT_EQ(dlg.result(), 2);
    // Exactly one finished run shows that the refused start and load did not begin another.
    EXPECT_TRUE(QTest::qWaitFor([&] { return runner.finishedRuns() == 1; }, 20000));
}

TEST_F(AutoprogAdv, Shot)
{
    select("PIC16F84A");
    areaBits = 5;
    setAdvanced({0, 4, 6});
    CAutoprogAdv dlg(&runner);
    waitActive(dlg);
    dlg.chosenList()->selectItem(1);
    // Writes a picture for a person to look at; nothing in it is compared.
    writeShot(dlg, "autoprog_adv.png");
}

// --- the device-parameter action's editor ---

class EditParamScript : public AutoprogAdv {};

TEST_F(EditParamScript, OkKeepsTheEditInTheActionAndNotInTheDevice)
{
    select("27C256");
    // The text to return to: the editor works on the live device parameters, so they have to be
    // put back afterwards.
    const std::string before = paramText();
    CDeviceParamCommand action;
    {
        EditParamScrptDlg dlg(action, "27C256");
        waitActive(dlg);
        ASSERT_GT(dlg.paramRowCount(), 0);
        EXPECT_EQ(dlg.list()->getItemCount(), dlg.paramRowCount());  // no file rows
        // Steps a value as the spin control would. The check below makes sure the text really
        // changed, or the rest would hold without an edit.
        spinExch().step(0, 1, 1);
        const std::string edited = paramText();
        ASSERT_NE(edited, before);
        writeShot(dlg, "edit_param_script.png");
        dlg.done(1);
        // The result reads 2 even after done(1), so it is the action's text that shows the edit
        // was accepted.
        EXPECT_EQ(dlg.result(), 2);
        EXPECT_EQ(action.paramText(), edited);
    }
    // Compared after the block, when the dialog is gone and the device must have its old
    // parameters back.
    EXPECT_EQ(paramText(), before);

    // A marker unlike any parameter text, so a write by the cancelled dialog would be noticed.
    action.setParamText("kept");
    {
        EditParamScrptDlg dlg(action, "27C256");
        waitActive(dlg);
        spinExch().step(0, 1, 1);
        // Cancel has to drop the edit on both sides: the action keeps its marker and the device
        // its parameters.
        dlg.done(2);
    }
    EXPECT_EQ(action.paramText(), "kept");
    EXPECT_EQ(paramText(), before);
}

} // namespace
