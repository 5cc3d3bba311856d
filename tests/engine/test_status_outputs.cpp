// The status outputs, the table box in every mode, and the configuration
// and key commands.

#include "common/draw_list.h"
#include "common/lang.h"
#include "common/run_mode.h"
#include "engine/config_cmds.h"
#include "engine/device_ops.h"
#include "engine/dialog_runner.h"
#include "buffers/file_layer.h"
#include "tests/engine/engine_fixture.h"

using namespace enginetest;

namespace {

using Lines = std::vector<std::string>;

// The fixture adds nothing to the base: a test sets the global mode flags, calls an output
// function or a command, and reads back what the hooks recorded. Gang mode goes to the status
// hook, console mode to the console, and window mode to the frame, the script window or a box.
class StatusOutputs : public EngineTest {};

// The line is title, detail and verdict joined by blanks, so an empty detail leaves two blanks in
// a row, as in "Compare Rom  err". A pressed Ctrl-C outranks the result: 0 is then shown as
// "Aborted", not "ok".
TEST_F(StatusOutputs, ConsoleResultLine)
{
    g_consoleMode = true;
    opResult("Compare Rom", -1);
    opResult("Read ROM", 0, "27C256");
    g_ctrlCPressed = true;
    opResult("Read ROM", 0);
    EXPECT_EQ(shown("con"), (Lines{"Compare Rom  err", "Read ROM 27C256 ok", "Read ROM  Aborted"}));
    EXPECT_TRUE(sent.empty());
}

TEST_F(StatusOutputs, WindowResultLineGoesToTheFrameAndTheScriptWindow)
{
    std::vector<std::string> script;
    engineHooks().hasScriptWindow = [] { return true; };
    engineHooks().sendScriptWindow = [&](unsigned code, uintptr_t w, intptr_t l) -> intptr_t {
        // The record is read during the call and not kept, while the result itself travels in the
        // last argument.
        if (code == UM_RESULT_LINE)
            script.push_back(reinterpret_cast<const ResultLineRecord*>(w)->title + ":" + std::to_string(l));
        if (code == UM_TEXT_LINE) {
            // A text line comes as a string on the heap that the receiver has to delete, so it is
            // put into a unique_ptr at once.
            std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(w));
            script.push_back("text " + *text);
        }
        return 0;
    };
    opResult("Blank check", -1);
    statusLine("hello", true);
    EXPECT_EQ(resultLines(), (Lines{"Blank check:-1"}));
    // The script window gets the result as well as the frame, and the text line comes second, in
    // the order of the calls.
    EXPECT_EQ(script, (Lines{"Blank check:-1", "text hello"}));
    notifyOpStart();
    EXPECT_EQ(sent.back(), static_cast<unsigned>(UM_OPERATION_BEGIN));
}

// Without a console or a script window there is nowhere to put the text, so it is dropped without
// an error.
TEST_F(StatusOutputs, StatusLineByMode)
{
    statusLine("nothing", false);  // window mode without a script window
    EXPECT_TRUE(ui.empty());
    g_consoleMode = true;
    statusLine("Comparing", true);
    EXPECT_EQ(shown("con"), (Lines{"Comparing"}));
}

// The caller owns the returned table. Its rows cover the joining cases: cells with blanks at the
// ends, a row of two cells, empty outer cells, and a plain text row.
CUDrawList* sampleTable()
{
    auto* t = new CUDrawList;
    t->addRow(new CUCellRow("Address", "Buffer", "Device"));
    t->addRow(new CUCellRow("Manufacturer code: ", "1EH"));
    t->addRow(new CUCellRow(" a", "b ", "c"));
    t->addRow(new CUCellRow("", "x", ""));
    t->addTextRow("Continue?");
    return t;
}

// A blank already at the edge of a cell serves as the separator, so "Manufacturer code: " and
// "1EH" get no second one. Empty cells add nothing, which leaves "x" alone, and the leading blank
// of " a" is kept. An empty title gives no line.
TEST_F(StatusOutputs, TableLinesJoinCellsWithOneBlank)
{
    std::unique_ptr<CUDrawList> t(sampleTable());
    EXPECT_EQ(drawListLines("Comparing", *t),
              (Lines{"Comparing", "Address Buffer Device", "Manufacturer code: 1EH", " a b c", "x", "Continue?"}));
    EXPECT_EQ(drawListLines("", *t).front(), "Address Buffer Device");
}

// Where no box can be shown, the table is printed and the first button is the answer: Yes for
// MB_YESNO, OK for MB_OKCANCEL.
TEST_F(StatusOutputs, TableBoxInConsoleAndGangModeAnswersItsFirstButton)
{
    std::unique_ptr<CUDrawList> t(sampleTable());
    g_consoleMode = true;
    EXPECT_EQ(showDrawList("Comparing", *t, MB_YESNO), IDYES);
    EXPECT_EQ(showDrawList("", *t, MB_OKCANCEL), IDOK);
    // Five table rows make five lines; the titled call adds one more.
    EXPECT_EQ(shown("con").size(), 6u + 5u);
    EXPECT_TRUE(sent.empty());

    ui.clear();
    // The console flag is still on here, yet the lines go to the status hook: a gang index of 0 or
    // more takes precedence.
    g_gangIndex = 1;
    hooks().statusLine = [this](const std::string& text, bool) { ui.push_back({"status", text}); };
    EXPECT_EQ(showDrawList("Idents", *t, MB_OK), IDOK);
    EXPECT_EQ(shown("status").front(), "Idents");
    EXPECT_TRUE(shown("con").empty());

    ui.clear();
    // Both flags have to be put back before the window case, where the prepared answer No is
    // returned instead of the first button.
    g_gangIndex = -1;
    g_consoleMode = false;
    tableAnswers = {IDNO};
    EXPECT_EQ(showDrawList("Comparing", *t, MB_YESNO), IDNO);
    EXPECT_EQ(shown("table").size(), 1u);
}

// The report passes through the same table output, so the table's title comes first and the result
// line last, with two blanks because no detail is given.
TEST_F(StatusOutputs, ConsoleIdentReportPrintsItsTable)
{
    use("avr19");
    g_consoleMode = true;
    ASSERT_EQ(readIdents(), 0);
    const Lines con = shown("con");
    ASSERT_GE(con.size(), 3u);
    EXPECT_EQ(con[0], "Idents");
    EXPECT_EQ(con[1], "Manufacturer code: 1EH");
    EXPECT_EQ(con.back(), "Reading Idents  ok");
}

// Plays the two configuration editors: it changes the rows, and in the full one also the buffer,
// before answering. Cancel therefore has real changes to undo.
class FakeConfigRunner : public IDialogRunner {
public:
    int runSelectDialog(std::vector<SelectionRow>&) override { return DLG_CANCEL; }
    int runEraseDialog(int, const std::string&, std::vector<SelectionRow>&, CBitSelection&) override { return DLG_CANCEL; }
    int runSecretDialog(std::vector<SelectionRow>&, CBitSelection&) override { return DLG_CANCEL; }
    int runConfigEditor(ConfigRowModel& model) override
    {
        ++full;
        rows = model.rows.size();
        // The first row is touched when there is one; the device code editor below relies on
        // having at least one.
        if (!model.rows.empty())
            model.rows[0].value = 1;
        devCtx().cfgBuf[1] = 0x00;  // the editor's own changes on the way
        return answer;
    }
    int runDeviceCodeEditor(ConfigRowModel& model) override
    {
        ++code;
        model.rows[0].value = 3;
        return answer;
    }
    int answer = DLG_OK;
    int full = 0;
    int code = 0;
    size_t rows = 0;
};

// OK turns the row values into configuration bytes: Osc = 1 makes the lowest two bits 01, and 0xFF
// becomes 0xFD. On Cancel the buffer must equal the bytes stored before, though the editor wrote
// to it directly.
TEST_F(StatusOutputs, ConfigurationCommandStoresOnOkAndRestoresOnCancel)
{
    use("pic6");
    FakeConfigRunner runner;
    engineHooks().dialogRunner = &runner;
    ASSERT_EQ(cmdConfiguration(), 0);
    EXPECT_EQ(runner.full, 1);
    EXPECT_EQ(runner.rows, 3u);
    EXPECT_EQ(devCtx().cfgBuf[0], 0xFD);  // Osc = 1
    const std::vector<uint8_t> stored = devCtx().cfgBuf;
    runner.answer = DLG_CANCEL;
    ASSERT_EQ(cmdConfiguration(), 0);
    EXPECT_EQ(devCtx().cfgBuf, stored);

    // This bit sends the same command to the other editor, whose value 3 ends up in the low three
    // bits.
    devCtx().inio |= 4;  // a "Device Code" device
    runner.answer = DLG_OK;
    ASSERT_EQ(cmdConfiguration(), 0);
    EXPECT_EQ(runner.code, 1);
    EXPECT_EQ(devCtx().cfgBuf[0] & 7, 3);
}

// The device decides what is loaded: 16 key bytes for mcs96, or encUnits * 16 bytes of encryption
// array, here 4 * 16 = 64. Bytes past that length stay 0xFF.
TEST_F(StatusOutputs, LoadKeysReadsTheKeyOrTheEncryptArray)
{
    installBuffersLayer();
    use("mcs96");
    std::vector<FileChoice> asked;
    std::string path = tmp.write("keys.key", std::string(16, '\x42'));
    // path is captured by reference, so each later assignment changes the file that the same hook
    // hands out.
    engineHooks().chooseFile = [&](const FileChoice& c, std::string& out) {
        asked.push_back(c);
        out = path;
        return true;
    };
    ASSERT_EQ(cmdLoadKeys(), 0);
    EXPECT_EQ(asked.at(0).extension, "key");
    EXPECT_EQ(asked.at(0).filter, "Secure keys (*.key)|*.key||");
    EXPECT_EQ(devCtx().secondMem[15], 0x42);
    EXPECT_EQ(devCtx().secondMem[16], 0xFF);

    use("rom32k");
    devCtx().encUnits = 4;
    // The file is longer than the array; the extra "tail" is ignored, which the 0xFF at offset 64
    // confirms.
    path = tmp.write("array.enc", std::string(64, '\x17') + "tail");
    ASSERT_EQ(cmdLoadKeys(), 0);
    EXPECT_EQ(asked.at(1).filter, "Encrypt File (*.enc)|*.enc|All files(*.*)|*.*||");
    EXPECT_EQ(devCtx().secondMem[63], 0x17);
    EXPECT_EQ(devCtx().secondMem[64], 0xFF);

    // A short file keeps the second memory as it was.
    path = tmp.write("short.enc", std::string(10, '\x01'));
    EXPECT_EQ(cmdLoadKeys(), -1);
    EXPECT_EQ(devCtx().secondMem[0], 0x17);
    EXPECT_EQ(shown("box").back(), "Read file error");

    // A declined file choice gives -1, the same result as a failed read.
    engineHooks().chooseFile = [](const FileChoice&, std::string&) { return false; };
    EXPECT_EQ(cmdLoadKeys(), -1);
}

} // namespace
