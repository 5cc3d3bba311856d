// The program's file dialogs: filters, the record's extra area, parsing,
// OK and Cancel, the fuse-map form and the load action's dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>

#include <memory>
#include <numeric>
#include <tuple>

#include "app/dialog_install.h"
#include "app/file_dlg.h"
#include "app/file_prompt.h"
#include "app/zel_doc.h"
#include "autoprog/autoprog_device.h"
#include "buffers/device_context.h"
#include "buffers/file_layer.h"
#include "common/settings_vars.h"
#include "tests/app/app_fixture.h"
#include "ui/help.h"
#include "ui/one_dialog.h"

namespace {

// --- filters ---

struct FilterCase {
    // Used as the test's name suffix, so it must be unique and hold only characters that gtest
    // accepts in a name.
    const char* name;
    bool open;
    bool jedec;
    int format;
    QStringList qtFilters;
    // Counted from 1; 0 goes with an empty filter list.
    int selected;
};
// gtest finds this by argument-dependent lookup, so it has to stay in the struct's namespace.
// Failures then show the case name instead of raw bytes.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class FileDlgFilters : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FileDlgFilters, QtFiltersAndSelection)
{
    const FilterCase& c = GetParam();
    const FileDialogFilter f = fileDialogFilter(c.open, c.jedec, "s19", c.format);
    // The filter string passes through convertFilter() and qtNameFilters() before the comparison,
    // so a fault in either conversion fails here too.
    EXPECT_EQ(ui::qtNameFilters(ui::convertFilter(f.filter)), c.qtFilters);
    EXPECT_EQ(f.selected, c.selected);
}

// When opening, hex and S-records share entry 1, so formats 1 and 2 both select it, and binary
// selects entry 2. The device's extension moves to the selected kind: with format 0 the binary
// entry filters on *.s19 and the hex entry shows all files. When saving, the two hex kinds have
// entries of their own, binary is entry 3, and an unlisted format such as 5 falls back to entry 1.
INSTANTIATE_TEST_SUITE_P(
    Table, FileDlgFilters,
    ::testing::Values(
        FilterCase{"OpenHex", true, false, 1,
                   {"Hex Files,Motorola S-Records (*.s19) (*.s19)", "Binary Files(*.*) (*)", "Auto (*.*) (*)"}, 1},
        FilterCase{"OpenSrec", true, false, 2,
                   {"Hex Files,Motorola S-Records (*.s19) (*.s19)", "Binary Files(*.*) (*)", "Auto (*.*) (*)"}, 1},
        FilterCase{"OpenBinary", true, false, 0,
                   {"Hex Files,Motorola S-Records (*.*) (*)", "Binary Files(*.s19) (*.s19)", "Auto (*.*) (*)"}, 2},
        FilterCase{"OpenJedecFormatHasNoFilter", true, false, 4, {}, 0},
        FilterCase{"SaveBinary", false, false, 0,
                   {"Hex Files (*.s19) (*)", "Motorola S-Records (*.s19) (*)", "Binary Files (*.s19) (*)"}, 3},
        FilterCase{"SaveHex", false, false, 1,
                   {"Hex Files (*.s19) (*)", "Motorola S-Records (*.s19) (*)", "Binary Files (*.s19) (*)"}, 1},
        FilterCase{"SaveSrec", false, false, 2,
                   {"Hex Files (*.s19) (*)", "Motorola S-Records (*.s19) (*)", "Binary Files (*.s19) (*)"}, 2},
        FilterCase{"SaveOther", false, false, 5,
                   {"Hex Files (*.s19) (*)", "Motorola S-Records (*.s19) (*)", "Binary Files (*.s19) (*)"}, 1},
        FilterCase{"JedecOpen", true, true, 4, {"JeDec (*.s19) (*.s19)", "Auto (*.*) (*)"}, 1},
        FilterCase{"JedecSave", false, true, 4, {"JeDec (*.s19) (*.s19)"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileDlgFormat, EntryGivesTheFormat)
{
    struct Row {
        bool open;
        int entry;
        uint32_t expected;
    };
    // The way back from a chosen entry to a format. Entry 2 means S-records when saving but binary
    // when opening, as the open list is laid out differently. 77 is the fallback passed in, and it
    // returns for entries outside the list: 0 when saving, 4 when opening.
    const Row rows[] = {{false, 1, FMT_HEX}, {false, 2, FMT_SREC}, {false, 3, FMT_BINARY}, {false, 0, 77},
                        {true, 1, FMT_HEX},  {true, 2, FMT_BINARY}, {true, 3, FMT_AUTO},    {true, 4, 77}};
    for (const Row& r : rows)
        EXPECT_EQ(formatOfEntry(r.open, r.entry, 77), r.expected) << r.open << " " << r.entry;
}

TEST(FileDlgParse, FieldsParseAsStrtollBaseZero)
{
    // The prefix picks the base, so 0400 is octal: 4 * 64 = 256. Digits before junk count, which
    // makes 12zz give 12, while text with no leading number keeps the old value. A result too wide
    // for 32 bits is dropped as well: 0x1FFFFFFFF and -0x80000001 leave 7, but -1 is taken as
    // 0xFFFFFFFF.
    const std::pair<const char*, uint32_t> rows[] = {
        {"0x100", 256}, {"256", 256}, {"0400", 256}, {"zz", 7}, {"12zz", 12}, {"", 7},
        {"0xFFFFFFFF", 0xFFFFFFFFu}, {"0x1FFFFFFFF", 7}, {" 12", 12}, {"-1", 0xFFFFFFFFu}, {"-0x80000001", 7}};
    for (const auto& [text, expected] : rows) {
        // Set again for each row, so a rejected text shows up as an untouched 7.
        uint32_t value = 7;
        parseRecordField(text, value);
        EXPECT_EQ(value, expected) << text;
    }
}

// --- the extra area ---

struct AreaCase {
    const char* name;
    bool open;
    uint32_t memType;
    // The first flag picks the boot code wording for the second box, the second flag enables that
    // box and the third flag enables the configuration box.
    ExtraAreaDevice device;
    // Each entry reads enabled, visible, text.
    std::array<ExtraCheck, 3> expected;
};
void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.name; }

class FileDlgArea : public ::testing::TestWithParam<AreaCase> {};

TEST_P(FileDlgArea, Checks)
{
    EXPECT_EQ(extraAreaChecks(GetParam().open, GetParam().memType, GetParam().device), GetParam().expected);
}

// The first box has the same text in each row; saving only disables it.
const char* const kInit = "Initialize buffer before load file";

// Memory type 1 shows all three boxes, and the device flags decide which are enabled. Types 0 and
// 2 hide the second and third boxes, and hidden boxes have the load wording even when saving, so
// the text follows the visibility as well as the direction.
INSTANTIATE_TEST_SUITE_P(
    Table, FileDlgArea,
    ::testing::Values(
        AreaCase{"OpenAllEepromAndConfig", true, 1, {false, true, true},
                 {{{true, true, kInit}, {true, true, "Load EEPROM"}, {true, true, "Load Configuration"}}}},
        AreaCase{"SaveAllEepromAndConfig", false, 1, {false, true, true},
                 {{{false, true, kInit}, {true, true, "Save EEPROM"}, {true, true, "Save configuration"}}}},
        AreaCase{"SaveAllBootNoConfig", false, 1, {true, true, false},
                 {{{false, true, kInit}, {true, true, "Save Bootcode space"}, {false, true, "Save configuration"}}}},
        AreaCase{"OpenAllBootNoAreas", true, 1, {true, false, false},
                 {{{true, true, kInit}, {false, true, "Load Bootcode space"}, {false, true, "Load Configuration"}}}},
        AreaCase{"OpenSecondHides", true, 0, {false, true, true},
                 {{{true, true, kInit}, {true, false, "Load EEPROM"}, {true, false, "Load Configuration"}}}},
        AreaCase{"SaveMainCfgHidesWithLoadTexts", false, 2, {false, true, true},
                 {{{false, true, kInit}, {true, false, "Load EEPROM"}, {true, false, "Load Configuration"}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the dialogs ---

class FileDlg : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        setProgrammerSession(&session);
        selectFakeDevice({1, 0, 0, 0, false, 0x8000});
        setDocManager(&manager);
        // Remembered both to restore it later and to let tests prove that a dialog did not move
        // it.
        cwd = QDir::currentPath();
    }
    void TearDown() override
    {
        // A test may have made the temporary directory current, so it is left before the fixture
        // destroys dir. The global pointers are then cleared while the session and the manager
        // still exist.
        QDir::setCurrent(cwd);
        setDocManager(nullptr);
        setProgrammerSession(nullptr);
        AppTest::TearDown();
    }

    // Runs act on the modal file dialog once it is open.
    static void whenOpen(std::function<void(CZelFileDlg*)> act)
    {
        // A modal dialog blocks its caller, so the action must be queued before the call that
        // opens it. The timer ticks inside the dialog's own event loop and polls until the active
        // modal widget is a CZelFileDlg.
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer, act] {
            if (auto* dlg = qobject_cast<CZelFileDlg*>(QApplication::activeModalWidget())) {
                // Stopped before the action runs, so events handled inside the action cannot start
                // it again. The timer is still emitting its signal at this point, hence
                // deleteLater() and not delete.
                timer->stop();
                timer->deleteLater();
                act(dlg);
            }
        });
        timer->start(5);
    }

    RecordingSession session;
    CZelDocManager manager;
    TempDir dir;
    QString cwd;
};

TEST_F(FileDlg, ShowsTheRecordAndOkTakesTheEditsIntoTheManagersRecord)
{
    // The from, to, offset, format and init values all differ from those entered below, so each
    // comparison at the end proves that an edit arrived.
    manager.options() = FileRange{0x10, 0x20, 0x30, FMT_HEX, 1, 0, 1, 0, FILE_MEM_ALL};
    // The content is a lone Intel HEX end record; the test looks at the name and the range, not at
    // data.
    const std::string target = dir.write("a.hex", ":00000001FF\n");
    std::string shown[3];
    // Capturing by reference works because DoPromptFileName() runs the dialog to its end while
    // these locals are in scope.
    whenOpen([&](CZelFileDlg* dlg) {
        for (int i = 0; i < 3; ++i)
            shown[i] = dlg->edit(i)->text().toStdString();
        EXPECT_EQ(dlg->property("dialogId").toString(), "FILEOPEN_TEMPLATE");
        EXPECT_EQ(dlg->edit(0)->property("ctrlId").toInt(), 136);
        EXPECT_EQ(dlg->check(2)->property("ctrlId").toInt(), 1075);
        EXPECT_TRUE(dlg->check(0)->isChecked());
        EXPECT_FALSE(dlg->check(1)->isChecked());
        dlg->edit(0)->setText("0x100");
        dlg->edit(1)->setText("0x1FF");
        dlg->edit(2)->setText("0x10");
        dlg->check(0)->setChecked(false);
        dlg->selectFilterEntry(3);  // Auto
        dlg->fileDialog()->selectFile(QString::fromStdString(target));
        // QFileDialog makes accept() protected while QDialog has it public. The call is virtual,
        // so the file dialog's own version still runs.
        static_cast<QDialog*>(dlg->fileDialog())->accept();
    });
    std::string name;
    ASSERT_TRUE(manager.DoPromptFileName(name, true, nullptr));
    EXPECT_EQ(shown[0], "0x10");
    EXPECT_EQ(shown[1], "0x20");
    EXPECT_EQ(shown[2], "0x30");
    EXPECT_EQ(name, target);
    const FileRange& r = manager.options();
    EXPECT_EQ(r.from, 0x100u);
    EXPECT_EQ(r.to, 0x1FFu);
    EXPECT_EQ(r.offset, 0x10u);
    EXPECT_EQ(r.format, FMT_AUTO);
    EXPECT_EQ(r.init, 0);
    // The chosen file lies in another directory, so this would fail if choosing a file changed the
    // current one.
    EXPECT_EQ(QDir::currentPath(), cwd);
}

TEST_F(FileDlg, CancelLeavesTheManagersRecord)
{
    manager.options() = FileRange{0x10, 0x20, 0x30, FMT_HEX, 1, 0, 1, 0, FILE_MEM_ALL};
    whenOpen([](CZelFileDlg* dlg) {
        // Edited before the cancel, so a dialog that wrote through to the record would leave 0x999
        // there.
        dlg->edit(0)->setText("0x999");
        dlg->fileDialog()->reject();
    });
    // The name is both input and output, and a cancel must hand it back as it was.
    std::string name = "keep";
    EXPECT_FALSE(manager.DoPromptFileName(name, true, nullptr));
    EXPECT_EQ(manager.options().from, 0x10u);
    EXPECT_EQ(name, "keep");
}

TEST_F(FileDlg, JedecHasNoExtraAreaAndEntryTwoSetsPof)
{
    FileRange record{1, 2, 3, FMT_JEDEC, 1, 1, 1, 0, FILE_MEM_ALL};
    const std::string target = dir.write("a.jed", "x");
    // Built and accepted directly, without a modal loop, so no timer is needed and result() can be
    // read right after accept().
    CJedecFileDlg dlg(record, true, {});
    EXPECT_EQ(dlg.extraArea(), nullptr);
    EXPECT_EQ(dlg.filterEntry(), 1);
    dlg.selectFilterEntry(2);
    dlg.fileDialog()->selectFile(QString::fromStdString(target));
    static_cast<QDialog*>(dlg.fileDialog())->accept();
    EXPECT_EQ(dlg.result(), 1);
    // Starts zeroed, so the non-zero values checked below came through copyRangeBack(). With no
    // extra area to edit them, from and init are the values the dialog was given.
    FileRange out{};
    dlg.copyRangeBack(out);
    EXPECT_EQ(out.pof, 1);
    EXPECT_EQ(out.from, 1u);
    EXPECT_EQ(out.format, FMT_JEDEC);
    EXPECT_EQ(out.init, 1);
}

TEST_F(FileDlg, SaveAddsTheDefaultSuffix)
{
    QDir::setCurrent(QString::fromStdString(dir.path()));
    CZelFileDlg dlg(FileRange{}, false, "data");
    dlg.fileDialog()->setDirectory(QString::fromStdString(dir.path()));
    // The name has no suffix, so accepting it as a save must turn data into data.hex, as an
    // absolute path in the chosen directory.
    dlg.fileDialog()->selectFile("data");
    static_cast<QDialog*>(dlg.fileDialog())->accept();
    ASSERT_EQ(dlg.result(), 1);
    EXPECT_EQ(dlg.pathName(), QDir(QString::fromStdString(dir.path())).absoluteFilePath("data.hex").toStdString());
}

TEST_F(FileDlg, F1GivesTopic19Or20)
{
    for (const bool open : {true, false}) {
        std::vector<int> topics;
        ui::setHelpHandler([&](int topic) { topics.push_back(topic); });
        CZelFileDlg dlg(FileRange{}, open, {});
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        QTest::keyClick(&dlg, Qt::Key_F1);
        // The handler refers to this round's topics, so it is removed before that vector goes out
        // of scope.
        ui::setHelpHandler(nullptr);
        // The whole vector is compared, so a key press that asked for help twice would fail too.
        EXPECT_EQ(topics, std::vector<int>{open ? 19 : 20}) << open;
    }
}

TEST_F(FileDlg, LoadActionsRecordChangesOnlyOnOk)
{
    installWindowDialogs();
    manager.options() = FileRange{0x10, 0x20, 0x30, FMT_HEX, 1, 0, 1, 0, FILE_MEM_ALL};
    // A copy taken before either dialog runs; the byte comparison at the end shows a change in any
    // field of the manager's record.
    const FileRange managers = manager.options();
    const std::string target = dir.write("b.hex", ":00000001FF\n");
    FileRange action{0, 0xFF, 0, FMT_HEX, 0, 1, 1, 0, FILE_MEM_ALL};
    std::string path;
    // First round: an edit followed by a cancel must leave the action's end at 0xFF. The second
    // round makes the same edit and accepts it, giving 0x7F.
    whenOpen([](CZelFileDlg* dlg) {
        dlg->edit(1)->setText("0x7F");
        dlg->fileDialog()->reject();
    });
    EXPECT_FALSE(autoprogHooks().editLoadFile(action, path, false));
    EXPECT_EQ(action.to, 0xFFu);
    whenOpen([&](CZelFileDlg* dlg) {
        dlg->edit(1)->setText("0x7F");
        dlg->fileDialog()->selectFile(QString::fromStdString(target));
        static_cast<QDialog*>(dlg->fileDialog())->accept();
    });
    EXPECT_TRUE(autoprogHooks().editLoadFile(action, path, false));
    EXPECT_EQ(action.to, 0x7Fu);
    EXPECT_EQ(path, target);
    EXPECT_EQ(std::memcmp(&manager.options(), &managers, sizeof managers), 0);
}

TEST_F(FileDlg, BinaryEntryListsAFileWithoutADot)
{
    // Built from the device's own extension, so the test does not depend on which one the fake
    // device has.
    const QString withExt = QString::fromStdString("a." + deviceDefaultExt());
    dir.write("data", "x");
    dir.write(withExt.toStdString(), "x");
    CZelFileDlg dlg(FileRange{0, 0, 0, FMT_HEX, 0, 0, 0, 0, FILE_MEM_ALL}, true, {});
    dlg.fileDialog()->setDirectory(QString::fromStdString(dir.path()));
    // This is Qt's internal object name for the file list, present when Qt draws the dialog itself
    // and not in a native one.
    auto* list = dlg.fileDialog()->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    // Reads the rows afresh on each call, since Qt fills its file model in the background. The
    // names are sorted because the comparison is by position, and the expected lists are written
    // in sorted order.
    const auto listed = [list] {
        QStringList names;
        const QModelIndex root = list->rootIndex();
        for (int r = 0; r < list->model()->rowCount(root); ++r)
            names << list->model()->index(r, 0, root).data().toString();
        names.sort();
        return names;
    };
    dlg.selectFilterEntry(2);  // Binary Files(*.*)
    // The QTest waits would only return on a timeout, which gtest never sees.
    const QStringList both{withExt, "data"};
    EXPECT_TRUE(spinUntil([&] { return listed() == both; }, 30000)) << listed().join(' ').toStdString();
    // Going back to the narrower entry shows that the list is filtered again after a change, not
    // only when first filled.
    dlg.selectFilterEntry(1);  // the extension's entry hides it
    const QStringList one{withExt};
    EXPECT_TRUE(spinUntil([&] { return listed() == one; }, 30000)) << listed().join(' ').toStdString();
}

// The EEPROM file's save and load remember the chosen file's full path, and
// no dialog changes the current directory.
TEST_F(FileDlg, EepromSaveAndLoadKeepTheCurrentDirectoryAndRememberTheFullPath)
{
    struct EepromSession : RecordingSession {
        // The comma expression logs the call together with the file name and then returns 0.
        int saveEepromFile(const std::string& name) override { return record("save:" + name), 0; }
        int loadEepromFile(const std::string& name) override { return record("load:" + name), 0; }
    } eeprom;
    setProgrammerSession(&eeprom);
    selectFakeDevice({6, 256, 0, 0, false, 0x2000});
    TempDir other;  // neither the current directory nor the dialog's first one
    const QString folder = QString::fromStdString(other.path());
    const std::string full = QDir(folder).absoluteFilePath("ee.hex").toStdString();
    CZelDoc doc;
    // {command, what the user types, the session's call}
    const std::tuple<int, QString, std::string> steps[] = {
        {32785, QStringLiteral("ee.hex"), "save:" + full},
        {32784, QString::fromStdString(full), "load:" + full},
    };
    for (const auto& [id, typed, call] : steps) {
        // whenOpen() cannot serve here: it waits for a CZelFileDlg, and these commands open a
        // plain QFileDialog.
        auto* timer = new QTimer;
        // The binding is copied under its own name because older language standards do not allow a
        // structured binding to be captured directly.
        QObject::connect(timer, &QTimer::timeout, [timer, folder, typed = typed] {
            if (auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                dlg->setDirectory(folder);
                dlg->selectFile(typed);
                static_cast<QDialog*>(dlg)->accept();
            }
        });
        timer->start(5);
        // The save step only logs its call and leaves no file behind, so the file to load is made
        // now. Made earlier, it would already exist when the save dialog asks for that name.
        if (id == 32784)
            other.write("ee.hex", ":00000001FF\n");
        EXPECT_TRUE(doc.onCommand(id));
        EXPECT_EQ(eeprom.named(call).size(), 1u) << call;
        EXPECT_EQ(programmerSession().getEepromFileName(), full) << id;
        EXPECT_EQ(QDir::currentPath(), cwd) << id;
    }
    // The local session is about to go out of scope, so the global pointer returns to the
    // fixture's one.
    setProgrammerSession(&session);
}

TEST_F(FileDlg, ChooserShowsInsideTheDialog)
{
    struct Case { bool jedec; bool open; };
    for (const Case c : {Case{false, true}, Case{false, false}, Case{true, true}}) {
        // make_unique cannot deduce a bare {}, so the empty string is spelled out.
        std::unique_ptr<CZelFileDlg> dlg = c.jedec ? std::make_unique<CJedecFileDlg>(FileRange{}, c.open, std::string{})
                                                   : std::make_unique<CZelFileDlg>(FileRange{}, c.open, std::string{});
        dlg->show();
        QFileDialog* chooser = dlg->fileDialog();
        EXPECT_FALSE(chooser->isWindow()) << c.jedec << c.open;
        EXPECT_TRUE(chooser->isVisible()) << c.jedec << c.open;
        // A child's geometry is given in its parent's coordinates, so it is compared with the
        // dialog's rect(), which starts at 0,0, and not with its position on the screen.
        EXPECT_TRUE(dlg->rect().contains(chooser->geometry())) << c.jedec << c.open;
        auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(name->isVisible()) << c.jedec << c.open;
    }
}

} // namespace
