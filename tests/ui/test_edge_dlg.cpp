// The dialog base, the edge drawing and the dialog helpers.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "tests/ui/ui_test_util.h"
#include "common/styles.h"
#include "tests/support/temp_dir.h"
#include "ui/adv_font.h"
#include "ui/colorref.h"
#include "ui/edge_dlg.h"
#include "ui/file_chooser.h"
#include "ui/menu_label.h"
#include "ui/one_dialog.h"
#include "ui/ui_helpers.h"

namespace {

// The main window that some tests register is a local of the test body, so it is gone by the time
// TearDown runs; the reset there drops the stored pointer. The reset in SetUp makes every test
// start without a main window.
class EdgeDlg : public ::testing::Test {
protected:
    void SetUp() override { ui::resetUiState(); }
    void TearDown() override { ui::resetUiState(); }
};

// Waits until the window is exposed, so layout and first-show work are done before the picture is
// taken. A failed wait is only an EXPECT, because the ASSERT macros need a function that returns
// void.
QImage grabShown(QWidget& w)
{
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    return w.grab().toImage();
}

TEST_F(EdgeDlg, PaintsRaisedPanelInsideInsets)
{
    // The panel keeps 5 pixels free at the left and right and 40 at the bottom. In a 300 by 200
    // dialog its last column is 300 - 5 - 1 = 294 and its last row is 200 - 40 - 1 = 159, which is
    // where the dark corner is looked for.
    CEdgeDlg dlg(100, nullptr);
    dlg.resize(300, 200);
    const QImage img = grabShown(dlg);
    const QPalette pal = dlg.palette();
    EXPECT_EQ(img.pixel(5, 10), pal.color(QPalette::Light).rgb());
    EXPECT_EQ(img.pixel(294, 159), pal.color(QPalette::Dark).rgb());
    // One pixel left of the panel the dialog still has its plain face colour, which fixes the left
    // edge at exactly 5.
    EXPECT_EQ(img.pixel(4, 10), pal.color(QPalette::Button).rgb());
    EXPECT_EQ(img.pixel(150, 100), pal.color(QPalette::Button).rgb());  // BF_MIDDLE
    // Row 180 lies in the strip below the panel, so no edge pixel may show across the full width.
    // ASSERT ends the test at the first wrong x instead of reporting up to 300 failures.
    for (int x = 0; x < 300; ++x)
        ASSERT_EQ(img.pixel(x, 180), pal.color(QPalette::Button).rgb()) << "x " << x;
    // The size the dialog had when first shown has become its minimum, so the user can enlarge it
    // but not shrink it below its layout.
    EXPECT_EQ(dlg.minimumSize(), QSize(300, 200));
    EXPECT_EQ(dlg.property("dialogId").toInt(), 100);

    // The panel follows the new size: its corner moves to 400 - 6 = 394 and 300 - 41 = 259. The
    // place of the old corner is now inside the panel and must have been painted over with the
    // face colour.
    dlg.resize(400, 300);
    const QImage bigger = dlg.grab().toImage();
    EXPECT_EQ(bigger.pixel(5, 10), pal.color(QPalette::Light).rgb());
    EXPECT_EQ(bigger.pixel(394, 259), pal.color(QPalette::Dark).rgb());
    EXPECT_EQ(bigger.pixel(294, 159), pal.color(QPalette::Button).rgb());
}

TEST_F(EdgeDlg, TopInsetZeroStartsPanelAtTop)
{
    // With three arguments the middle one is the top inset. At 0 the light edge begins in row 0,
    // while the right and bottom insets stay the same as with the shorter constructor.
    CEdgeDlg dlg(100, 0, nullptr);
    dlg.resize(300, 200);
    const QImage img = grabShown(dlg);
    EXPECT_EQ(img.pixel(5, 0), dlg.palette().color(QPalette::Light).rgb());
    EXPECT_EQ(img.pixel(294, 159), dlg.palette().color(QPalette::Dark).rgb());
}

TEST_F(EdgeDlg, InitRunsOnceBeforeFirstShowAndCloseGivesTwo)
{
    // Counts the calls of the init hook and notes whether the window was visible then.
    // visibleAtInit starts as true, so the final check passes only if the hook really ran while
    // the dialog was hidden.
    struct Dlg : CEdgeDlg {
        int inits = 0;
        bool visibleAtInit = true;
        void onInitDialog() override
        {
            CEdgeDlg::onInitDialog();
            ++inits;
            visibleAtInit = isVisible();
        }
    } dlg;
    // exec blocks in its own event loop, so the closing action is queued beforehand and fires once
    // that loop runs. The result is 2, not the 0 that QDialog gives for a rejected dialog.
    QTimer::singleShot(0, &dlg, [&] { dlg.close(); });
    EXPECT_EQ(dlg.exec(), 2);
    // Running the same object a second time shows that Escape gives the same result as closing,
    // and that the init hook is not called again: inits stays at 1.
    QTimer::singleShot(0, &dlg, [&] { QTest::keyClick(&dlg, Qt::Key_Escape); });
    EXPECT_EQ(dlg.exec(), 2);
    EXPECT_EQ(dlg.inits, 1);
    EXPECT_FALSE(dlg.visibleAtInit);
}

TEST_F(EdgeDlg, DrawEdgeKinds)
{
    // Each palette role gets a colour of its own, so a pixel tells which role drew it. The colour
    // none is in no role and marks pixels that were left alone.
    QPalette pal;
    pal.setColor(QPalette::Light, Qt::white);
    pal.setColor(QPalette::Midlight, QColor(220, 220, 220));
    pal.setColor(QPalette::Dark, QColor(128, 128, 128));
    pal.setColor(QPalette::Shadow, Qt::black);
    pal.setColor(QPalette::Button, QColor(192, 192, 192));
    const QColor light = Qt::white, mid(220, 220, 220), dark(128, 128, 128), shadow = Qt::black,
                 face(192, 192, 192), none(1, 2, 3);
    // The four corners belong to the outer line. The inner pair is one pixel further in, at (1, 1)
    // and (8, 8), and holds none when the edge is a single line.
    struct Case {
        unsigned edge, flags;
        QColor topLeft, topRight, bottomLeft, bottomRight, innerTopLeft, innerBottomRight, centre;
    };
    // The right and bottom lines own the corners they share with the left and top ones: in the
    // first row only the top left is light. The EDGE_ rows are two single edges nested, so
    // EDGE_RAISED has the colours of BDR_RAISEDOUTER outside and those of BDR_RAISEDINNER inside.
    // The centre is filled only in the row with BF_MIDDLE.
    const Case cases[] = {
        {BDR_RAISEDINNER, BF_RECT, light, dark, dark, dark, none, none, none},
        {BDR_RAISEDOUTER, BF_RECT, mid, shadow, shadow, shadow, none, none, none},
        {BDR_SUNKENOUTER, BF_RECT, dark, light, light, light, none, none, none},
        {BDR_SUNKENINNER, BF_RECT, shadow, mid, mid, mid, none, none, none},
        {EDGE_RAISED, BF_RECT | BF_MIDDLE, mid, shadow, shadow, shadow, light, dark, face},
        {EDGE_SUNKEN, BF_RECT, dark, light, light, light, shadow, mid, none},
        {EDGE_ETCHED, BF_RECT, dark, light, light, light, light, dark, none},
    };
    for (const Case& c : cases) {
        QImage img(10, 10, QImage::Format_RGB32);
        img.fill(none);
        {
            // The painter lives in its own block so that it has finished with the image before the
            // pixels are read.
            QPainter p(&img);
            drawEdge(p, QRect(0, 0, 10, 10), c.edge, c.flags, pal);
        }
        SCOPED_TRACE(testing::Message() << "edge " << c.edge);
        EXPECT_EQ(img.pixelColor(0, 0), c.topLeft);
        EXPECT_EQ(img.pixelColor(9, 0), c.topRight);
        EXPECT_EQ(img.pixelColor(0, 9), c.bottomLeft);
        EXPECT_EQ(img.pixelColor(9, 9), c.bottomRight);
        EXPECT_EQ(img.pixelColor(1, 1), c.innerTopLeft);
        EXPECT_EQ(img.pixelColor(8, 8), c.innerBottomRight);
        EXPECT_EQ(img.pixelColor(5, 5), c.centre);
    }
    // Only the sides asked for.
    QImage img(10, 10, QImage::Format_RGB32);
    img.fill(none);
    {
        QPainter p(&img);
        drawEdge(p, QRect(0, 0, 10, 10), BDR_RAISEDINNER, BF_TOP | BF_BOTTOM, pal);
    }
    // Points in the middle of each side are read here, since a corner pixel could come from either
    // of two lines. The left and right sides were not requested and keep the background.
    EXPECT_EQ(img.pixelColor(4, 0), light);
    EXPECT_EQ(img.pixelColor(4, 9), dark);
    EXPECT_EQ(img.pixelColor(0, 5), none);
    EXPECT_EQ(img.pixelColor(9, 5), none);
}

TEST_F(EdgeDlg, FindComboPrefix)
{
    struct Case {
        QStringList items;
        QString text;
        int expected;
    };
    // The search ignores case, starts at item 1 and wraps round to 0. For "AB" in abc, b, ABD it
    // passes b and stops at index 2, although item 0 would match too. An empty text is a prefix of
    // anything, so a single item gives 0; no match and an empty list both give -1.
    const Case cases[] = {
        {{"ab", "Abc"}, "ab", 1},  // item 0 is searched last
        {{"x"}, "", 0},
        {{"abc", "b", "ABD"}, "AB", 2},
        {{"abc", "b"}, "c", -1},
        {{}, "a", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findComboPrefix(c.items, c.text), c.expected) << c.text.toStdString();

    QComboBox combo;
    combo.addItems({"alpha", "beta"});
    // Starts on beta, so that the failed search can be seen to leave the selection alone and the
    // successful one to move it to alpha.
    combo.setCurrentIndex(1);
    EXPECT_EQ(SelectComboString(&combo, "zz"), -1);
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(SelectComboString(&combo, "AL"), 0);
    EXPECT_EQ(combo.currentIndex(), 0);
}

TEST_F(EdgeDlg, ItemHelpersFindNestedControlsById)
{
    // Controls are identified by the dynamic property ctrlId, not by object name or position. Two
    // of them sit inside a group widget, so a lookup limited to direct children would miss them.
    QWidget dialog;
    auto* group = new QWidget(&dialog);
    auto* check = new QCheckBox("c", group);
    check->setProperty("ctrlId", 1001);
    auto* button = new QPushButton("b", &dialog);
    button->setProperty("ctrlId", 1002);
    auto* edit = new QLineEdit(group);
    edit->setProperty("ctrlId", 1003);

    EXPECT_EQ(findItem(&dialog, 1001), check);
    EXPECT_EQ(findItem(&dialog, 999), nullptr);
    SetItemCheck(&dialog, 1001, 1);
    EXPECT_TRUE(IsItemChecked(&dialog, 1001));
    // State 2 is the partly checked one. It counts as checked, so a caller that needs to tell 1
    // from 2 has to read the check state itself.
    SetItemCheck(&dialog, 1001, 2);
    EXPECT_EQ(check->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(IsItemChecked(&dialog, 1001));
    SetItemCheck(&dialog, 1001, 0);
    EXPECT_FALSE(IsItemChecked(&dialog, 1001));

    // The id list carries no length and ends at the first 0. The 1002 behind it is therefore never
    // reached, and 0 cannot serve as the id of a control in such a list.
    const int ids[] = {1001, 1003, 0, 1002};
    EnableItems(&dialog, ids, false);
    EXPECT_FALSE(check->isEnabled());
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_TRUE(button->isEnabled());  // after the terminating 0
    EnableItem(&dialog, 1003, true);
    EXPECT_TRUE(edit->isEnabled());
    // The dialog has to be on screen first: a child of a hidden parent reports itself invisible
    // whatever ShowItem did.
    dialog.show();
    ShowItem(&dialog, 1002, false);
    EXPECT_FALSE(button->isVisible());
    ShowItem(&dialog, 1002, true);
    EXPECT_TRUE(button->isVisible());
}

TEST_F(EdgeDlg, FocusInEditByWidgetKind)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* line = new QLineEdit;
    auto* plain = new QPlainTextEdit;
    auto* spin = new QSpinBox;
    auto* button = new QPushButton("b");
    for (QWidget* w : {static_cast<QWidget*>(line), static_cast<QWidget*>(plain), static_cast<QWidget*>(spin),
                       static_cast<QWidget*>(button)})
        layout->addWidget(w);
    window.show();
    window.activateWindow();
    // Keyboard focus is given only within an active window, so the cases below mean nothing unless
    // this wait succeeds.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The spin box counts as an edit although it is not derived from QLineEdit; the button stands
    // for controls that take focus but no text.
    const std::pair<QWidget*, bool> cases[] = {{line, true}, {plain, true}, {spin, true}, {button, false}};
    for (const auto& [w, expected] : cases) {
        w->setFocus();
        // Lets pending focus events arrive before the global focus is queried.
        QCoreApplication::processEvents();
        EXPECT_EQ(IsFocusInEdit(), expected) << w->metaObject()->className();
    }
}

TEST_F(EdgeDlg, CloseOnClickOutside)
{
    CEdgeDlg dlg;
    dlg.resize(200, 100);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // x = 50 lies within the dialog's width of 200 and leaves it open; x = 500 lies beyond it and
    // closes it with 2, the same result as Escape.
    CloseOnClickOutside(&dlg, QPoint(50, 50));
    EXPECT_TRUE(dlg.isVisible());
    CloseOnClickOutside(&dlg, QPoint(500, 50));
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), 2);
}

TEST_F(EdgeDlg, NestedRunModalGivesEachLevelsParent)
{
    EXPECT_EQ(GetModalParent(), nullptr);  // no main window: a top-level box
    QWidget mainWindow;
    ui::setMainWindow(&mainWindow);
    // The outer dialog's timer fires inside RunModal(outer), and the inner dialog is run from
    // there. The parent is recorded before, during and after the inner run, so the third entry
    // shows that leaving a level restores the one below. The results 1 and 7 differ so that the
    // levels cannot be confused.
    CEdgeDlg outer;
    std::vector<QWidget*> seen;
    const QWidget* innerAt = nullptr;
    QTimer::singleShot(0, &outer, [&] {
        seen.push_back(GetModalParent());
        CEdgeDlg inner(&outer);
        // Only the address is kept. The inner dialog no longer exists when the addresses are
        // compared, so the pointer must not be followed.
        innerAt = &inner;
        QTimer::singleShot(0, &inner, [&] {
            seen.push_back(GetModalParent());
            inner.done(1);
        });
        EXPECT_EQ(RunModal(inner), 1);
        seen.push_back(GetModalParent());
        outer.done(7);
    });
    EXPECT_EQ(RunModal(outer), 7);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], &outer);
    EXPECT_EQ(seen[1], innerAt);
    EXPECT_EQ(seen[2], &outer);
    // Once no modal dialog is running, the registered main window is the parent again, and after a
    // reset there is none.
    EXPECT_EQ(GetModalParent(), &mainWindow);
    ui::resetUiState();
    EXPECT_EQ(GetModalParent(), nullptr);
}

TEST_F(EdgeDlg, DialogUnits)
{
    // The values fit a factor of 1.5 across and 1.625 down, rounded to the nearest pixel: 237
    // gives 355.5 and so 356, 106 gives 172.25 and so 172.
    EXPECT_EQ(ui::dialogUnits(237, 106), QSize(356, 172));
    EXPECT_EQ(ui::dialogUnits(0, 0), QSize(0, 0));
    EXPECT_EQ(ui::dialogUnits(1, 1), QSize(2, 2));
}

} // namespace

namespace {

TEST_F(EdgeDlg, Shot)
{
    // Fills both layouts the dialog offers and writes a picture to look at. The stretch takes up
    // the spare height, which keeps the label and the edit at the top of the panel.
    CEdgeDlg dlg(100, nullptr);
    dlg.setWindowTitle("Edge dialog");
    dlg.contentLayout()->addWidget(new QLabel("Device name:"));
    dlg.contentLayout()->addWidget(new QLineEdit("QM-401"));
    dlg.contentLayout()->addStretch(1);
    dlg.buttonLayout()->addWidget(new QPushButton("OK"));
    dlg.buttonLayout()->addWidget(new QPushButton("Cancel"));
    dlg.resize(300, 200);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    writeShot(dlg, "edge_dialog.png");
}

} // namespace

namespace {

TEST_F(EdgeDlg, ConvertFilter)
{
    using Filters = std::vector<std::pair<QString, QStringList>>;
    struct Case {
        const char* filter;
        Filters expected;
    };
    // Descriptions and pattern lists alternate between bars, and semicolons separate the patterns.
    // A description is kept word for word even where it disagrees with its patterns. The pattern
    // *.* becomes *, because as a Qt wildcard it would demand a dot in the name. One closing bar
    // is enough to end the list.
    const Case cases[] = {
        {"Secure keys (*.key)|*.key||", {{"Secure keys (*.key)", {"*.key"}}}},
        {"Encrypt File (*.enc)|*.enc|All files(*.*)|*.*||",
         {{"Encrypt File (*.enc)", {"*.enc"}}, {"All files(*.*)", {"*"}}}},
        {"Parameters File(*.par)|*.par|All Files(*.*)|*.*||",
         {{"Parameters File(*.par)", {"*.par"}}, {"All Files(*.*)", {"*"}}}},
        {"Hex Files (*.hex)|*.*|", {{"Hex Files (*.hex)", {"*"}}}},
        {"Hex files(*.hex)|*.hex;*.a90|All Files(*.*)|*.*||",
         {{"Hex files(*.hex)", {"*.hex", "*.a90"}}, {"All Files(*.*)", {"*"}}}},
        {"Script Fiele (*.js)|*.js|All files(*.*)|*.*||",
         {{"Script Fiele (*.js)", {"*.js"}}, {"All files(*.*)", {"*"}}}},
        {"A|*.a||B|*.b||", {{"A", {"*.a"}}}},  // ends at the empty description
        {"", {}},
    };
    for (const Case& c : cases) {
        // The filters are copied into plain pairs, which can be compared with the expected value
        // in one step.
        Filters got;
        for (const ui::FileFilter& f : ui::convertFilter(c.filter))
            got.emplace_back(f.description, f.patterns);
        EXPECT_EQ(got, c.expected) << c.filter;
    }
    // The patterns are appended in parentheses even if the description already shows some, so the
    // first entry ends with (*) and really lists all files.
    EXPECT_EQ(ui::qtNameFilters(ui::convertFilter("Hex Files (*.hex)|*.*|Binary|*.bin;*.b||")),
              QStringList({"Hex Files (*.hex) (*)", "Binary (*.bin *.b)"}));
}

TEST_F(EdgeDlg, OneDialogShowsDescriptionsAndAddsSuffix)
{
    TempDir dir;
    COneDialog save(false, "key", "Hex Files (*.hex)|*.*|Secure keys (*.key)|*.key||");
    save.setDirectory(QString::fromStdString(dir.path()));
    // Entry 1 is the one whose pattern fits the default extension key; the list itself begins with
    // a different entry.
    EXPECT_EQ(save.selectedFilterIndex(), 1);
    auto* types = save.findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->count(), 2);
    EXPECT_EQ(types->itemText(0), "Hex Files (*.hex)");
    EXPECT_EQ(types->itemText(1), "Secure keys (*.key)");
    // The slot is invoked by name, which works whatever access the class gives it. The typed name
    // a has no suffix, so the result is a.key.
    QTimer::singleShot(0, &save, [&] {
        save.findChild<QLineEdit*>("fileNameEdit")->setText("a");
        QMetaObject::invokeMethod(&save, "accept");
    });
    EXPECT_EQ(save.DoModal(), 1);
    EXPECT_EQ(QString::fromStdString(save.GetPathName()), QString::fromStdString(dir.file("a.key")));

    COneDialog named(false, "par", "Parameters File(*.par)|*.par||", nullptr, "b.par");
    named.setDirectory(QString::fromStdString(dir.path()));
    // The name must be read while the dialog is running, and the reject lets DoModal return, here
    // with 2 instead of Qt's 0.
    QTimer::singleShot(0, &named, [&] {
        EXPECT_EQ(named.findChild<QLineEdit*>("fileNameEdit")->text(), "b.par");
        named.reject();
    });
    EXPECT_EQ(named.DoModal(), 2);
}

TEST_F(EdgeDlg, ChooseFileUsesReplacementThenDialog)
{
    QWidget mainWindow;
    ui::setMainWindow(&mainWindow);
    // The replacement keeps a copy of the request, so the test can check that chooseFile passes
    // the fields on and hands back the path unchanged.
    ui::FileRequest seen;
    ui::setFileChooser([&](const ui::FileRequest& r, std::string& path) {
        seen = r;
        path = "/x/y.hex";
        return true;
    });
    ui::FileRequest request;
    request.open = false;
    request.defaultExt = "hex";
    request.initialName = "y.hex";
    std::string path;
    EXPECT_TRUE(ui::chooseFile(request, path));
    EXPECT_EQ(path, "/x/y.hex");
    EXPECT_FALSE(seen.open);
    EXPECT_EQ(seen.initialName, "y.hex");

    // Without a replacement, chooseFile runs the real dialog. The queued function finds it as the
    // active modal widget, checks its parent and title, and cancels it so that the call returns.
    ui::setFileChooser(nullptr);
    request.title = "Save as";
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<COneDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->parentWidget(), &mainWindow);
        EXPECT_EQ(dialog->windowTitle(), "Save as");
        dialog->reject();
    });
    // Cleared first, since the replacement left a path here; a cancelled choice must not write
    // one.
    path.clear();
    EXPECT_FALSE(ui::chooseFile(request, path));
    EXPECT_TRUE(path.empty());
}

TEST_F(EdgeDlg, AdvFontIsAFontSpec)
{
    CAdvFont font;
    EXPECT_TRUE(font.create("Verdana", 15, true, true));
    // Reads the values back through the FontSpec type, as code that knows nothing of CAdvFont
    // would. The size is in pixels, as the QFont shows below.
    const FontSpec& stored = font;
    EXPECT_STREQ(stored.getFace(), "Verdana");
    EXPECT_EQ(stored.getSize(), 15u);
    EXPECT_TRUE(stored.isBold());
    EXPECT_TRUE(stored.isItalic());
    const QFont q = font.qfont();
    EXPECT_EQ(q.pixelSize(), 15);
    EXPECT_TRUE(q.bold());
    EXPECT_EQ(q.families().value(0), "Verdana");
}

TEST_F(EdgeDlg, MenuLabelsFrameTheirOwnWidth)
{
    // Outer blanks are trimmed and exactly one is put back on each side. An empty label therefore
    // still measures two blanks wide.
    EXPECT_EQ(menuLabelText("  File "), " File ");
    const QFontMetrics metrics(menuLabelFont());
    const QSize size = measureMenuLabel("File");
    EXPECT_EQ(size, QSize(metrics.horizontalAdvance(" File "), metrics.height()));
    EXPECT_EQ(measureMenuLabel(""), QSize(metrics.horizontalAdvance("  "), metrics.height()));

    const QPalette pal;
    TextStyle style;
    style.textColor = 0x000000;
    style.bkColor = ui::toColorref(pal.color(QPalette::Button));
    struct Case {
        int state;
        QPalette::ColorRole outerTopLeft, innerTopLeft, outerBottomRight;
    };
    // The colours match the edge table above: state 0 looks etched, 1 sunken and 2 raised. States
    // 0 and 1 share their outer colours, so only the inner pixel tells them apart.
    const Case cases[] = {
        {0, QPalette::Dark, QPalette::Light, QPalette::Light},
        {1, QPalette::Dark, QPalette::Shadow, QPalette::Light},
        {2, QPalette::Midlight, QPalette::Light, QPalette::Shadow},
    };
    for (const Case& c : cases) {
        QImage img(200, 30, QImage::Format_RGB32);
        img.fill(Qt::magenta);
        {
            QPainter p(&img);
            drawMenuLabel("File", p, QRect(0, 0, 200, 30), style, c.state);
        }
        // The label is only as wide as its text and sits at the right end of the rectangle, so its
        // left edge is found by counting back from 200.
        const int left = 200 - size.width();
        SCOPED_TRACE(c.state);
        EXPECT_EQ(img.pixel(left - 1, 15), QColor(Qt::magenta).rgb());  // left of the label: untouched
        EXPECT_EQ(img.pixel(left, 0), pal.color(c.outerTopLeft).rgb());
        EXPECT_EQ(img.pixel(left + 1, 1), pal.color(c.innerTopLeft).rgb());
        EXPECT_EQ(img.pixel(199, 29), pal.color(c.outerBottomRight).rgb());
        EXPECT_GT(countColour(img, QRect(left, 2, size.width(), 26), Qt::black, 60), 10);  // the text
    }
}

class MenuLabels : public QWidget {
public:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        TextStyle style;
        style.textColor = 0x800000;
        style.bkColor = ui::toColorref(palette().color(QPalette::Button));
        const char* texts[] = {"  Device ", "Buffer", " Programmer  "};
        // The rows are 34 pixels apart and 26 high, starting at 10. The third one ends at 104,
        // which fits the height of 112 used for the shot.
        for (int state = 0; state < 3; ++state)
            drawMenuLabel(texts[state], p, QRect(10, 10 + state * 34, width() - 20, 26), style, state);
    }
};

TEST_F(EdgeDlg, MenuLabelsShot)
{
    MenuLabels w;
    w.resize(220, 112);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    writeShot(w, "menu_labels.png");
}

} // namespace
