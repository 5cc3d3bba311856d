// The programming-parameters dialog over the generated library.
#include <QApplication>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "common/hooks.h"
#include "devdb/ext_base.h"
#include "devdb/gui/edit_params.h"
#include "devdb/par_base.h"
#include "tests/devdb/devdb_fixture.h"
#include "tests/ui/ui_test_util.h"
#include "tests/ui/xlist_fixtures.h"
#include "ui/file_chooser.h"
#include "ui/image_button.h"
#include "ui/ui_helpers.h"

namespace {

// Drives the parameters dialog through its buttons, keys and the shared spin exchange, then checks
// three places: the live parameter text, the ext record and the lines written to disk. Each test
// selects a device first and opens the dialog after that, because the dialog edits the current
// device's global state. OK, Cancel, Defaults, Save and Load are told apart by which of those
// places they change. The small helpers here pull one device's line out of a written file for
// comparison.
std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// With position 0, rfind can only match at the start of the line, so this is a prefix test. The
// first matching line wins, and an empty string means that none matched.
std::string lineOf(const std::string& text, const std::string& start)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(start, 0) == 0)
            return line;
    return {};
}

// Works on its own copy of the library because OK writes the par and ext files beside it.
class EditParams : public DevdbTest {
protected:
    void SetUp() override
    {
        DevdbTest::SetUp();
        ui::resetUiState();
        copyFixture(dir.path());
        loadLibrary(dir.path());
        loadExtBase();
        select("27C256");
        // The answer is read when the question is asked, so a test may change it after the dialog
        // is open but before the click.
        hooks().showMessage = [this](const std::string& title, const std::string& text, unsigned) {
            questions.push_back(title + "|" + text);
            return answer;
        };
    }
    void TearDown() override
    {
        ui::resetUiState();
        DevdbTest::TearDown();
    }
    std::string paramText()
    {
        std::string t;
        paramsToText(t, false);
        return t;
    }
    int row(const CEditParams& dlg, const char* name)
    {
        for (int r = 0; r < dlg.list()->getItemCount(); ++r)
            if (dlg.list()->cellText(r, 0) == name)
                return r;
        ADD_FAILURE() << name;
        return -1;
    }
    // The comma after the name belongs to the prefix: without it a longer name that begins with
    // 27C256 would match too. The ext file ends the name with a semicolon instead.
    std::string parLine() { return lineOf(readText(dir.path() + "/qm401.par"), "Atmel,EPROM,27C256,"); }
    std::string extLine() { return lineOf(readText(dir.path() + "/qm401.ext"), "Atmel,EPROM,27C256;"); }

    TempDir dir;
    std::vector<std::string> questions;
    int answer = IDYES;
};

TEST_F(EditParams, RowsFileRowsAndButtons)
{
    CEditParams dlg("27C256");
    waitActive(dlg);
    EXPECT_EQ(dlg.windowTitle(), "Programming parameters for 27C256");
    EXPECT_EQ(dlg.property("dialogId").toInt(), 146);
    EXPECT_EQ(dlg.topInset(), 30);
    CXListCtrl* grid = dlg.list();
    EXPECT_EQ(grid->headerItem()->text(2), "Meas");
    // The nine parameters take rows 0 to 8; the file's extension and format follow as rows 9 and
    // 10, which makes eleven in all.
    ASSERT_EQ(dlg.paramRowCount(), 9);
    ASSERT_EQ(grid->getItemCount(), 11);
    const int tim = 6;
    EXPECT_EQ(grid->cellText(tim, 2), "mks");
    EXPECT_FALSE(grid->cellText(tim, 1).isEmpty());
    EXPECT_EQ(grid->cellText(1, 2), "v");
    EXPECT_EQ(grid->cellText(9, 1), "HEX");   // the record's extension, upper-cased
    EXPECT_EQ(grid->cellText(10, 1), "SREQ");  // format 2
    for (CImageButton* b : {dlg.defaultsButton(), dlg.saveButton(), dlg.loadButton()})
        EXPECT_TRUE(b->hasImage());
    EXPECT_EQ(dlg.defaultsButton()->toolTip(), "Set default parameters");
    // The spin exchange is global and must point at this dialog's grid, or the step() and
    // setFromText() calls of the other tests would miss it.
    EXPECT_EQ(spinExch().list(), grid);
    writeShot(dlg, "params_dialog.png");
}

TEST_F(EditParams, SpinStepShowsTheNewValueAndMeas)
{
    CEditParams dlg("27C256");
    waitActive(dlg);
    // Cleared here so that the check at the end proves the edits set the flag.
    setParamsChanged(false);
    const QString before = dlg.list()->cellText(7, 1);  // nwr
    spinExch().step(7, 1, 1);
    QCoreApplication::processEvents();
    EXPECT_NE(dlg.list()->cellText(7, 1), before);
    std::string shown;
    // Typed text is read in the unit the row shows at that moment, so the order of these calls
    // matters. 1000 typed under mks is 40 units of 25 mks and comes back as 1 ms; 150 typed after
    // that means 150 ms and is cut to 100.
    spinExch().setFromText(6, 1, "2", shown);  // tim: 2 mks -> the minimum
    spinExch().setFromText(6, 1, "1000", shown);  // 1000 mks: 40 units, shown in ms
    EXPECT_EQ(shown, "1");
    EXPECT_EQ(dlg.list()->cellText(6, 2), "ms  ");
    spinExch().setFromText(6, 1, "150", shown);  // now in ms
    EXPECT_EQ(shown, "100");
    EXPECT_EQ(dlg.list()->cellText(6, 2), "ms  ");
    EXPECT_TRUE(paramsChanged());
}

TEST_F(EditParams, OkWithAChangeAsksAndYesWritesTheFiles)
{
    const std::string oldPar = parLine();
    // These three flags must come back in the same order as the 0:1:1 that ends the ext line
    // below.
    frame.boxes = MemAreas{false, true, true};
    CEditParams dlg("27C256");
    waitActive(dlg);
    spinExch().step(7, 1, 1);
    dlg.okButton()->click();
    EXPECT_EQ(questions, (std::vector<std::string>{"Warning|Parameters have been changed. Are You Shure ?"}));
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_NE(parLine(), oldPar);
    EXPECT_EQ(parLine(), currentParLine());
    EXPECT_EQ(extLine(), "Atmel,EPROM,27C256;hex:2:0:1:1");  // the frame's boxes
}

TEST_F(EditParams, NoRestoresTheValuesButTakesTheFileRows)
{
    const std::string before = paramText();
    CEditParams dlg("27C256");
    waitActive(dlg);
    spinExch().step(7, 1, 1);
    // Changes the extension cell's value in place, without the spin exchange, so only the dialog's
    // own reading of the row on OK can carry it into the record.
    RowCells* ext = dlg.list()->getRowCells(9);
    (*(*ext)[1].values)[0] = "BIN";
    answer = IDNO;
    dlg.okButton()->click();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(paramText(), before);
    ASSERT_NE(findExtRecord(-1), nullptr);
    // The cell held BIN; the record keeps it in lower case.
    EXPECT_EQ(findExtRecord(-1)->ext, "bin");
    EXPECT_EQ(findExtRecord(-1)->format, 2);  // not chosen: kept
}

TEST_F(EditParams, LibraryValuesAreTakenWithoutAQuestion)
{
    // The base line differs from the library; the library's values are taken as they are.
    const std::string library = devCtx().paramText;
    // If the two texts were equal, the test could not show that the library's values were taken.
    ASSERT_NE(paramText(), library);
    CEditParams dlg("27C256");
    waitActive(dlg);
    // Done after the dialog is open, so its opening values are the old ones. OK then sees a
    // change, but one that equals the library's text, and writes it unasked.
    paramsFromText(library);
    dlg.okButton()->click();
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(paramsChanged());
    EXPECT_EQ(parLine(), currentParLine());
}

TEST_F(EditParams, CancelRestoresTextAndRecordAndClearsTheFlag)
{
    const std::string before = paramText();
    CEditParams dlg("27C256");
    waitActive(dlg);
    spinExch().step(7, 1, 1);
    // Changes the record as well as a parameter, since Cancel has to put both back.
    updateExtRecord("bin", 0);
    QTest::keyClick(dlg.list(), Qt::Key_Escape);
    EXPECT_EQ(dlg.result(), 2);
    EXPECT_EQ(paramText(), before);
    EXPECT_EQ(findExtRecord(-1)->toText(), "hex:2:1:0:1");
    EXPECT_FALSE(paramsChanged());
}

TEST_F(EditParams, DefaultsTakeTheLibraryAndKeepTheDataBlocks)
{
    select("GAL16V8");
    // These are copies, not references, so they still hold the old blocks after Defaults has run.
    const auto resod = deviceBlocks().resod;
    const auto resou = deviceBlocks().resou;
    const std::size_t cfg = devCtx().cfgBuf.size();
    // Creates a record so that its absence after the click shows that Defaults removed it.
    updateExtRecord("bin", 0);
    CEditParams dlg("GAL16V8");
    waitActive(dlg);
    spinExch().step(1, 1, -1);
    dlg.defaultsButton()->click();
    EXPECT_EQ(paramText(), devCtx().paramText);
    EXPECT_EQ(findExtRecord(-1), nullptr);
    EXPECT_EQ(dlg.list()->cellText(dlg.list()->getItemCount() - 1, 1), "JED");
    EXPECT_EQ(deviceBlocks().resod, resod);
    EXPECT_EQ(deviceBlocks().resou, resou);
    EXPECT_EQ(devCtx().cfgBuf.size(), cfg);
}

TEST_F(EditParams, SaveMakesTheWrittenFileTheBase)
{
    std::vector<ui::FileRequest> asked;
    std::string target = dir.path() + "/mine.par";
    // The lambda holds target by reference, so giving it a new path later redirects the second
    // save as well.
    ui::setFileChooser([&](const ui::FileRequest& r, std::string& path) {
        asked.push_back(r);
        path = target;
        return true;
    });
    CEditParams dlg("27C256");
    waitActive(dlg);
    dlg.saveButton()->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked[0].open);
    EXPECT_EQ(asked[0].defaultExt, "par");
    EXPECT_EQ(asked[0].filter, "Parameters File(*.par)|*.par|All Files(*.*)|*.*||");
    EXPECT_EQ(asked[0].initialName, dir.path() + "/qm401.par");
    EXPECT_EQ(getParFileName(1), target);
    EXPECT_FALSE(lineOf(readText(target), "Atmel,EPROM,27C256,").empty());
    spinExch().step(7, 1, 1);
    dlg.okButton()->click();
    // The change made after the save lands in the new file, which shows that OK writes to the
    // current base and not to the one first loaded.
    EXPECT_EQ(lineOf(readText(target), "Atmel,EPROM,27C256,"), currentParLine());

    // Onto a base of another version: refused, the old base stays.
    target = fixtureDir() + "/v20/qm401.par";
    const std::string v20 = readText(target);
    CEditParams again("27C256");
    waitActive(again);
    // Drops earlier messages so that a match below can only come from this save.
    messages.clear();
    again.saveButton()->click();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Bad version of parameter file"), messages.end());
    EXPECT_EQ(getParFileName(1), dir.path() + "/mine.par");
    EXPECT_EQ(readText(target), v20);
    again.cancelButton()->click();
}

// A refused load must leave the base name alone too, because a later OK writes to whatever file
// that name gives.
TEST_F(EditParams, LoadOfAnotherVersionKeepsValuesAndBase)
{
    const std::string before = paramText();
    ui::setFileChooser([&](const ui::FileRequest&, std::string& path) {
        path = fixtureDir() + "/v20/qm401.par";
        return true;
    });
    CEditParams dlg("27C256");
    waitActive(dlg);
    messages.clear();
    dlg.loadButton()->click();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Bad version of parameter file"), messages.end());
    EXPECT_EQ(paramText(), before);
    EXPECT_EQ(getParFileName(1), dir.path() + "/qm401.par");
}

} // namespace
