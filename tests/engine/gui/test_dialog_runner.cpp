// What the real runner adds to the engine's editors: the dialog class, its
// template and title, the rows it shows and the answer of its buttons.
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "common/run_mode.h"
#include "engine/config_cmds.h"
#include "engine/gui/dialog_runner_gui.h"
#include "engine/gui/selection_dlgs.h"
#include "engine/gui/config_dlg.h"
#include "engine/selections.h"
#include "tests/engine/engine_fixture.h"
#include "ui/ui_helpers.h"

namespace {

using Lines = std::vector<std::string>;

// A copy of what a dialog showed, taken while it is open, because the dialog may be gone when the
// test looks.
struct Seen {
    std::string className;
    int templateId = 0;
    std::string title;
    Lines rows;
    int answer = 0;
};

// Finds the grid by class, since the dialogs share no common accessor here. CConf1801 has no
// branch of its own: it is caught by the CConfigurationEditDlg cast, from which it derives. Other
// classes give null, which rowTexts turns into no rows.
CXListCtrl* gridOf(QDialog& d)
{
    if (auto* e = qobject_cast<CEraseDlg*>(&d))
        return e->list();
    if (auto* s = qobject_cast<CSecrDlg*>(&d))
        return s->list();
    if (auto* s = qobject_cast<CSelectDlg*>(&d))
        return s->list();
    if (auto* c = qobject_cast<CConfigurationEditDlg*>(&d))
        return c->list();
    return nullptr;
}

// The texts of the rows: the name and the value cell's text (a check
// cell's own text).
Lines rowTexts(CXListCtrl* grid)
{
    Lines out;
    for (int r = 0; grid && r < grid->getItemCount(); ++r) {
        const XCellData& c = (*grid->getRowCells(r))[1];
        QString value = grid->cellText(r, 1);
        // A checkState of -1 marks a cell without a tick box. A tick cell keeps its label as the
        // first entry of values; without one the text is empty, as in "Boot block|".
        if (c.checkState != -1)
            value = c.values && !c.values->isEmpty() ? c.values->front() : QString();
        out.push_back((grid->cellText(r, 0) + "|" + value).toStdString());
    }
    return out;
}

// Records each dialog and presses the given button once it shows.
class Recorder : public CDialogRunner {
public:
    Recorder()
    {
        setObserver([this](QDialog& d) {
            // Delayed until the dialog's event loop runs, so that the rows are filled and a click
            // can end the dialog. Passing the dialog as context drops the call if it is destroyed
            // earlier.
            QTimer::singleShot(0, &d, [this, &d] {
                Seen s;
                s.className = d.metaObject()->className();
                s.templateId = d.property("dialogId").toInt();
                s.title = d.windowTitle().toStdString();
                s.rows = rowTexts(gridOf(d));
                seen.push_back(s);
                // Without a button of that id the dialog is closed as cancelled; otherwise the
                // modal loop would wait for ever and hang the test.
                if (auto* b = qobject_cast<QPushButton*>(findItem(&d, press)))
                    b->click();
                else
                    d.done(DLG_CANCEL);
            });
        });
    }
    // Like the overrides below, it runs the real dialog first and notes the answer afterwards, so
    // answers are in the order in which the dialogs closed.
    int runSelectDialog(std::vector<SelectionRow>& rows) override { return note(CDialogRunner::runSelectDialog(rows)); }
    int runEraseDialog(int id, const std::string& title, std::vector<SelectionRow>& rows, CBitSelection& sel) override
    {
        return note(CDialogRunner::runEraseDialog(id, title, rows, sel));
    }
    int runSecretDialog(std::vector<SelectionRow>& rows, CBitSelection& sel) override
    {
        return note(CDialogRunner::runSecretDialog(rows, sel));
    }
    int runConfigEditor(ConfigRowModel& m) override { return note(CDialogRunner::runConfigEditor(m)); }
    int runDeviceCodeEditor(ConfigRowModel& m) override { return note(CDialogRunner::runDeviceCodeEditor(m)); }

    // Passes the answer through unchanged, so the engine acts as it would with the plain runner.
    int note(int answer)
    {
        answers.push_back(answer);
        return answer;
    }
    // Read when the dialog shows, not at construction, so it may be set any time before the
    // command.
    int press = DLG_CANCEL;
    std::vector<Seen> seen;
    std::vector<int> answers;
};

// One request and the dialog it must bring up. setup runs after the profile is loaded and adjusts
// its state; press is the button to click and answer the value the runner must return.
struct Case {
    const char* name;
    const char* profile;
    std::function<void()> setup;
    std::function<void()> command;
    int press;
    const char* className;
    int templateId;
    const char* title;
    Lines rows;  // empty: only the count is checked
    size_t rowCount;
    int answer;
};

// Found by the test framework through its name, so a failing case is reported by name and not as
// raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> cases()
{
    const auto erase = [] { editEraseParams(eraseExec()); };
    const auto protect = [] { editProtectParams(protExec()); };
    const auto secret = [] { editSecretParams(secrExec()); };
    // Puts kind into bits 9 and 10 of the option word and keeps the others: kind 2 sets 0x400,
    // kind 3 sets 0x600. A kind above 3 would spill into bit 11.
    const auto protKind = [](int kind) {
        return [kind] { devCtx().optionWord = (devCtx().optionWord & ~0x600) | static_cast<uint32_t>(kind << 9); };
    };
    // Several cases share a profile and differ only in setup. Another device name turns the three
    // secret rows of mcs96 into five, and bit 2 of inio swaps the pic6 editor for the device code
    // editor, where a first byte of FF shows as 7.
    return {
        {"range", "flash-range", [] {}, erase, DLG_OK, "CSelectDlg", 154, "Erase chip",
         {"Erase from|000000", "Erase   to|0FFFFF"}, 2, DLG_OK},
        {"sectors", "flash-sect", [] {}, erase, DLG_OK, "CEraseDlg", 156, "Erase configuration", {}, 8, DLG_OK},
        {"bootBlocks", "flash-sect",
         [] {
             // Clears the three bits 5 to 7 and sets them to 4. Together with the table below this
             // adds three rows to the eight sectors of this profile, eleven in all.
             devCtx().optionWord = (devCtx().optionWord & ~0xE0u) | 0x80u;
             deviceBlocks().resou = {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0};
         },
         erase, DLG_CANCEL, "CEraseDlg", 156, "Erase configuration", {}, 11, DLG_CANCEL},
        {"protect1", "flash-sect", protKind(1), protect, DLG_OK, "CEraseDlg", 157, "Protect configuration", {}, 8,
         DLG_OK},
        {"unprotectAll", "flash-sect", protKind(1), protect, DLG_UNPROTECT_ALL, "CEraseDlg", 157,
         "Protect configuration", {}, 8, DLG_UNPROTECT_ALL},
        {"protect2", "flash-sect", protKind(2), protect, DLG_CANCEL, "CEraseDlg", 222, "Protect configuration",
         {"TOP Boot block|", "BOTTOM Boot block|"}, 2, DLG_CANCEL},
        {"protect3", "flash-sect", protKind(3), protect, DLG_CANCEL, "CEraseDlg", 222, "Protect configuration",
         {"Boot block|"}, 1, DLG_CANCEL},
        {"secret87C196KB", "mcs96", [] {}, secret, DLG_CANCEL, "CSecrDlg", 160, "Secret data",
         {"CCB lock bits|", "PCCB LOC0|", "PCCB LOC1|"}, 3, DLG_CANCEL},
        {"secretOtherMcs96", "mcs96", [] { devCtx().devName = "87C196KC"; }, secret, DLG_CANCEL, "CSecrDlg", 160,
         "Secret data", {}, 5, DLG_CANCEL},
        {"config", "pic6", [] {}, [] { cmdConfiguration(); }, DLG_OK, "CConfigurationEditDlg", 143,
         "Configuration bits", {"Oscillator|RC", "Watchdog|On", "Code protect|Off"}, 3, DLG_OK},
        {"deviceCode", "pic6", [] { devCtx().inio |= 4; }, [] { cmdConfiguration(); }, DLG_CANCEL, "CConf1801", 143,
         "Configuration bits", {"Device Code|7"}, 1, DLG_CANCEL},
    };
}

class DialogRunner : public enginetest::EngineTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ui::resetUiState();
        optPrgConf = 0;
    }
    void TearDown() override
    {
        // Global and set by the hidden-mode test; left on, it would keep the dialogs of later
        // tests from showing.
        g_consoleMode = false;
        ui::resetUiState();
        EngineTest::TearDown();
    }
};

TEST_P(DialogRunner, RequestShowsItsDialog)
{
    const Case& c = GetParam();
    use(c.profile);
    // After use(), because it changes the device state which the profile has just set up.
    c.setup();
    Recorder runner;
    runner.press = c.press;
    engineHooks().dialogRunner = &runner;
    c.command();
    // Exactly one dialog may appear; the assertion also guards the index below.
    ASSERT_EQ(runner.seen.size(), 1u);
    const Seen& s = runner.seen[0];
    EXPECT_EQ(s.className, c.className);
    EXPECT_EQ(s.templateId, c.templateId);
    EXPECT_EQ(s.title, c.title);
    EXPECT_EQ(s.rows.size(), c.rowCount);
    if (!c.rows.empty()) {
        EXPECT_EQ(s.rows, c.rows);
    }
    EXPECT_EQ(runner.answers, (std::vector<int>{c.answer}));
}

// The case names become part of the test names, so they must be unique and consist of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Requests, DialogRunner, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain test on the parameterised fixture: it gets no case, so it must not call GetParam().
TEST_F(DialogRunner, SectorRowTextIsTheCheckCellText)
{
    use("flash-sect");
    Recorder runner;
    engineHooks().dialogRunner = &runner;
    editEraseParams(eraseExec());
    ASSERT_EQ(runner.seen.size(), 1u);
    // The range comes from the tick cell's label, through the checkState branch of rowTexts. press
    // is left at its default, so the dialog is cancelled.
    EXPECT_EQ(runner.seen[0].rows.at(0), "00 sector|000000-00FFFF 64k");
}

TEST_F(DialogRunner, HiddenModeShowsNothingAndAnswersCancel)
{
    use("flash-sect");
    g_consoleMode = true;
    Recorder runner;
    // Set to OK on purpose: a dialog that did show would answer OK and not the expected cancel.
    runner.press = DLG_OK;
    engineHooks().dialogRunner = &runner;
    editEraseParams(eraseExec());
    std::vector<SelectionRow> rows;
    CBitSelection sel;
    ConfigRowModel model;
    // The remaining request kinds are called directly. Empty rows and an empty model will do, as
    // no dialog is to be built from them.
    runner.runSecretDialog(rows, sel);
    runner.runSelectDialog(rows);
    runner.runConfigEditor(model);
    runner.runDeviceCodeEditor(model);
    EXPECT_TRUE(runner.seen.empty());
    // One cancel from the erase request made through the engine, and four from the direct calls.
    EXPECT_EQ(runner.answers, (std::vector<int>(5, DLG_CANCEL)));
    EXPECT_TRUE(requests().empty());
}

} // namespace
