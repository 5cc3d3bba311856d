/*
 * Drives the hex editor widget with real Qt events and checks the result in pixels, buffer bytes,
 * dialogs, the clipboard, block operations and printed pages. The fixture's open() fills the
 * global device context's main buffer and puts a CHexWnd on it; tests then act through the widget
 * or set its core directly. Calls that block in a modal loop are answered by a zero-delay timer
 * queued beforehand. Device context, editorHost() callbacks and the frozen flag are global, so
 * TearDown resets them. Saved screenshots are not compared with anything.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <thread>

#include "buffers/device_context.h"
#include "common/styles.h"
#include "editors/gui/editor_host.h"
#include "editors/gui/hex_dialogs.h"
#include "editors/gui/hex_wnd.h"
#include "editors/hex_commands.h"
#include "tests/support/temp_dir.h"
#include "ui/colorref.h"
#include "ui/digit_edit.h"
#include "ui/ui_helpers.h"

namespace {
// Six distinct backgrounds and inks.
constexpr uint32_t kBack[STYLE_COUNT] = {0xF0F0F0, 0x30C0C0, 0x808080, 0xE0FFE0, 0xC0C0C0, 0x102030};
// Indexed by style like kBack. No ink equals the background of its own style, so hasInk can find
// drawn text.
constexpr uint32_t kInk[STYLE_COUNT] = {0x000080, 0x800000, 0x000000, 0x008000, 0x0000FF, 0xFFFFFF};

// Red sits in the low byte, as in a COLORREF: 0x30C0C0 becomes red 0xC0, green 0xC0, blue 0x30.
QColor rgb(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Creates the directory when needed. The results are ignored, so a picture that can't be written
// doesn't fail a test.
void saveShot(const QImage& image, const char* name)
{
    QDir().mkpath(ZEL_SHOTS_DIR);
    image.save(QString(ZEL_SHOTS_DIR) + "/" + name);
}

class HexWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops the caret from blinking, which would otherwise change pixels and add paints at
        // random moments.
        QApplication::setCursorFlashTime(0);
        devCtx().reset();
        devCtx().devClass = 1;
        for (int i = 0; i < STYLE_COUNT; ++i) {
            styles.style(i).bkColor = kBack[i];
            styles.style(i).textColor = kInk[i];
        }
    }
    void TearDown() override
    {
        // The editor goes first, while the buffers and callbacks it uses are still in place. The
        // frozen flag is static and would otherwise carry over into the next test.
        editor.reset();
        resetEditorHost();
        CHexWnd::setFrozen(false);
        ui::resetUiState();
        devCtx().reset();
    }
    // With ramp, each byte holds the low byte of its address, so moved or filled data is easy to
    // recognise; without it the buffer is zero. A further call replaces the editor, and references
    // from the earlier call then dangle.
    CHexWnd& open(uint32_t size, bool ramp = true, QSize view = QSize(760, 300))
    {
        devCtx().devSize = size;
        devCtx().reallocMainBuf();
        for (uint32_t i = 0; i < size; ++i)
            devCtx().mainBuf[i] = ramp ? static_cast<uint8_t>(i) : 0;
        editor = std::make_unique<CHexWnd>(getExch(0), &styles);
        editor->resize(view);
        editor->show();
        editor->refresh(0);
        return *editor;
    }
    // Grabs the viewport alone, without scroll bars, so image coordinates are the ones toView
    // returns.
    QImage shot() { return editor->viewport()->grab().toImage(); }
    // The core's points are document coordinates; subtracting the scroll position gives viewport
    // pixels.
    QPoint toView(HexPoint p) const
    {
        return QPoint(static_cast<int>(p.x - editor->core().scrollX()), static_cast<int>(p.y - editor->core().scrollY()));
    }

    CStyles styles{"testStyles"};
    std::unique_ptr<CHexWnd> editor;
};

// These empty classes only give each group of tests its own suite name over the same fixture.
class HexPaint : public HexWndTest {};
class Keys : public HexWndTest {};
class Mouse : public HexWndTest {};
class Clipboard : public HexWndTest {};
class Dialogs : public HexWndTest {};
class BlockOps : public HexWndTest {};

// True at the first pixel that differs from back; the edges of r are included. Pixels outside the
// image have an invalid colour and would count as ink, so r must lie within it.
bool hasInk(const QImage& img, QRect r, QColor back)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixelColor(x, y) != back)
                return true;
    return false;
}
} // namespace

TEST_F(HexPaint, ColoursBarsAndEnd)
{
    // Twenty bytes make one full line of 16 and a second with 4. The wide window leaves free space
    // to the right of the characters.
    CHexWnd& w = open(20, true, QSize(1000, 300));
    w.core().blockStart = 1;
    w.core().blockEnd = 2;
    w.refresh(0);
    QImage img = shot();
    const HexEditorCore& c = w.core();
    int pitch = c.cellSize.cy;
    // Right of the character column: the data background.
    ASSERT_LT(c.lineWidth(), img.width());
    EXPECT_EQ(img.pixelColor(static_cast<int>(c.charColumnX(16)) + 5, 3), rgb(kBack[STYLE_DATA]));
    // The address bar.
    EXPECT_EQ(img.pixelColor(2, pitch - 1), rgb(kBack[STYLE_ADDRESS]));
    // Selection bars under block cells only.
    QPoint in = toView(c.cellToPoint(1, 0));
    QPoint out = toView(c.cellToPoint(4, 0));
    // The bar is looked for in the bottom pixel row of the cell. Cell 1 is in the block 1..2, cell
    // 4 is not.
    EXPECT_EQ(img.pixelColor(in.x() + 2, in.y() + pitch - 1), rgb(kBack[STYLE_SELECTION]));
    EXPECT_EQ(img.pixelColor(out.x() + 2, out.y() + pitch - 1), rgb(kBack[STYLE_DATA]));
    // Ink in drawn cells, none after the end of the 20 bytes.
    QPoint drawn = toView(c.cellToPoint(16 + 3, 0));
    // Cell 19 holds the last byte and cell 21 lies past the end. The rectangles stop three pixels
    // short of the pitch and so miss the bar's row.
    QPoint after = toView(c.cellToPoint(16 + 5, 0));
    EXPECT_TRUE(hasInk(img, QRect(drawn, QSize(c.cellSize.cx - 2, pitch - 3)), rgb(kBack[STYLE_DATA])));
    EXPECT_FALSE(hasInk(img, QRect(after, QSize(c.cellSize.cx - 2, pitch - 3)), rgb(kBack[STYLE_DATA])));
    saveShot(img, "hex_byte_block.png");

    // A frozen editor must paint nothing but the data background, not even the address column.
    CHexWnd::setFrozen(true);
    w.viewport()->update();
    QImage frozen = shot();
    EXPECT_FALSE(hasInk(frozen, frozen.rect(), rgb(kBack[STYLE_DATA])));
}

TEST_F(HexPaint, Shots)
{
    CStyles& real = getMainStyles();
    struct Shot { const char* name; int width; int radix; bool chars; };
    const Shot shots[] = {{"hex_short_dec.png", ID_SHORT, ID_DEC, false},
                          {"hex_long_oct.png", ID_LONG, ID_OCTAL, false},
                          {"hex_charcol.png", ID_BYTE, ID_HEX, true}};
    for (const Shot& s : shots) {
        devCtx().devSize = 0x400;
        devCtx().reallocMainBuf();
        for (uint32_t i = 0; i < 0x400; ++i)
            devCtx().mainBuf[i] = static_cast<uint8_t>(i * 7);
        editor = std::make_unique<CHexWnd>(getExch(0), &real);
        editor->resize(760, 300);
        editor->show();
        editor->onCommand(s.width);
        editor->onCommand(s.radix);
        // Tab moves the caret to the character column, where H is a character to type; it is no
        // hex digit.
        if (s.chars) {
            QTest::keyClick(editor.get(), Qt::Key_Tab);
            QTest::keyClick(editor.get(), Qt::Key_H);
        }
        editor->setFocus();
        saveShot(editor->grab().toImage(), s.name);
    }
    devCtx().devClass = 6;
    devCtx().bootAddr = 0x8000;
    devCtx().devSize = 0x1008;
    devCtx().reallocMainBuf();
    std::fill(devCtx().mainBuf.begin(), devCtx().mainBuf.end(), 0xFF);
    editor = std::make_unique<CHexWnd>(getExch(0), &real);
    editor->resize(760, 300);
    editor->show();
    QTest::keyClick(editor.get(), Qt::Key_End, Qt::ControlModifier);
    saveShot(editor->grab().toImage(), "hex_class6_tail.png");
    EXPECT_EQ(editor->core().renderLine(0x100).address.text, "008000");

    // A small window reaches the end of the character column.
    devCtx().devClass = 1;
    // Every line reads 0x40 to 0x4F, "@" to "O", so the final character column has ink to look for
    // on any line.
    for (uint32_t i = 0; i < 0x1008; ++i)
        devCtx().mainBuf[i] = static_cast<uint8_t>(0x40 + i % 16);
    editor = std::make_unique<CHexWnd>(getExch(0), &real);
    editor->resize(420, 200);
    editor->show();
    QScrollBar* h = editor->horizontalScrollBar();
    ASSERT_TRUE(h->isVisible());
    h->setValue(h->maximum());
    const HexEditorCore& c = editor->core();
    EXPECT_EQ(c.scrollX(), h->maximum());
    // At the far right of the scroll range the end of the character column must lie within the
    // viewport.
    EXPECT_LE(c.charColumnX(16) - c.scrollX(), editor->viewport()->width());
    QImage small = editor->grab().toImage();
    saveShot(small, "hex_small_scrolled.png");
    // "O", the last character of each line, is drawn.
    QPoint last = QPoint(static_cast<int>(c.charColumnX(15) - c.scrollX()), 0);
    EXPECT_TRUE(hasInk(editor->viewport()->grab().toImage(), QRect(last, QSize(c.charSize.cx, c.charSize.cy - 2)),
                       ui::toQColor(real.style(STYLE_ASCII).bkColor)));
}

TEST_F(Keys, ShortcutsAndEditorKeys)
{
    // The host plays the main window: its actions and menu bar claim keys that the editor may
    // want, and the counters show who got them.
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    int saves = 0, selectAlls = 0, f5 = 0;
    auto* save = new QAction(&host);
    save->setShortcut(QKeySequence("Ctrl+S"));
    QObject::connect(save, &QAction::triggered, [&] { ++saves; });
    auto* all = new QAction(&host);
    all->setShortcut(QKeySequence("Ctrl+A"));
    QObject::connect(all, &QAction::triggered, [&] { ++selectAlls; });
    auto* refreshKey = new QAction(&host);
    refreshKey->setShortcut(QKeySequence("F5"));
    QObject::connect(refreshKey, &QAction::triggered, [&] { ++f5; });
    host.addActions({save, all, refreshKey});
    // Menu mnemonics: Alt+B is the editor's, Alt+F is not.
    auto* bar = new QMenuBar(&host);
    layout->setMenuBar(bar);
    QMenu* blockMenu = bar->addMenu("&Block");
    blockMenu->addAction("Read");
    QMenu* fileMenu = bar->addMenu("&File");
    fileMenu->addAction("Open");
    int blockShown = 0, fileShown = 0;
    QObject::connect(blockMenu, &QMenu::aboutToShow, [&] { ++blockShown; });
    QObject::connect(fileMenu, &QMenu::aboutToShow, [&] { ++fileShown; });
    devCtx().devSize = 0x100;
    devCtx().reallocMainBuf();
    auto* w = new CHexWnd(getExch(0), &styles, &host);
    layout->addWidget(w);
    QWidget* active = nullptr;
    // The host callbacks record what the editor reports: which editor became active and which
    // command ids it sent.
    editorHost().setActiveEditor = [&](QWidget* e) { active = e; };
    std::vector<int> sent;
    editorHost().sendCommand = [&](int id) { sent.push_back(id); };
    host.resize(760, 300);
    host.show();
    // Shortcuts and keyboard focus work only in the active window.
    QApplication::setActiveWindow(&host);
    w->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(active, w);

    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saves, 1);
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    // Both sides claim Ctrl+A. The editor must win and select its own data, while Ctrl+S and F5 go
    // through to the host's actions.
    EXPECT_EQ(selectAlls, 0);
    EXPECT_TRUE(w->core().hasBlock());
    QTest::keyClick(w, Qt::Key_F5);
    EXPECT_EQ(f5, 1);
    QTest::keyClick(w, Qt::Key_B, Qt::AltModifier);
    QApplication::processEvents();
    ASSERT_FALSE(sent.empty());
    // The editor sends its command for Alt+B and the menu with the same mnemonic stays closed.
    EXPECT_EQ(sent.back(), ID_BLOCK_DIALOG);
    EXPECT_EQ(blockShown, 0);
    QTest::keyClick(w, Qt::Key_Tab);
    // Tab switches between cells and characters and doesn't move the focus to another widget. The
    // second Tab returns to the cells, which the next step needs.
    EXPECT_TRUE(w->hasFocus());
    EXPECT_TRUE(w->core().isInCharColumn());
    QTest::keyClick(w, Qt::Key_Tab);

    // A Russian key types its key's letter in a hex cell.
    w->core().caretCell = 0;
    w->core().digitPos = 0;
    devCtx().mainBuf[0] = 0;
    // On a Russian layout this letter sits on the A key. At digit position 0 it sets the high
    // digit, so 0x00 becomes 0xA0.
    QKeyEvent ru(QEvent::KeyPress, 0x424, Qt::NoModifier, QString::fromUtf8("ф"));
    QApplication::sendEvent(w, &ru);
    EXPECT_EQ(devCtx().mainBuf[0], 0xA0);

    // An Alt key outside the editor's table is the menu bar's.
    size_t before = sent.size();
    QTest::keyClick(w, Qt::Key_F, Qt::AltModifier);
    QApplication::processEvents();
    EXPECT_EQ(fileShown, 1);
    EXPECT_EQ(sent.size(), before);
    // An open popup would go on taking the input.
    fileMenu->hide();
}

TEST_F(Dialogs, ContextMenuShot)
{
    // Copying a block writes a file into the current directory, so the test moves to a temporary
    // one.
    TempDir dir;
    ScopedChdir cd(dir.path());
    CHexWnd& w = open(0x100, true, QSize(760, 300));
    w.core().blockStart = 0x10;
    w.core().blockEnd = 0x12;
    ASSERT_EQ(w.copyBlock(), 0);
    w.refresh(0x10);
    QStringList texts;
    // showContextMenu doesn't return until the menu closes, so the timer has to be queued first
    // and must close it. If no menu appears, texts stays empty and the comparison fails.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* a : menu->actions())
            texts << (a->isSeparator() ? QString("-") : a->text());
        // The menu over the editor where it opened.
        QImage img = w.grab().toImage();
        QPainter p(&img);
        p.drawImage(w.mapFromGlobal(menu->pos()), menu->grab().toImage());
        p.end();
        saveShot(img, "hex_context_menu.png");
        menu->close();
    });
    w.showContextMenu(w.viewport()->mapToGlobal(QPoint(120, 40)));
    EXPECT_EQ(texts.join("|").toStdString(),
              "Select block\tAlt B|-|Copy\tCtrl Ins|Paste\tShift Ins|-|Tools|Format|Block");
}

// The fill dialog's field: a value fills to the end and marks the document
// modified; an empty field fills nothing, in the cells and in the characters.
TEST_F(Dialogs, FillOnlyWithAValue)
{
    struct Case {
        bool chars;
        const char* text;
        int expected;  // byte 0x20 afterwards
    };
    // On the ramp, byte 0x20 holds 0x20, so an expected 0x20 means "unchanged". This works because
    // neither fill value, 0x5A nor "Q" (0x51), equals it.
    const Case cases[] = {{false, "", 0x20}, {false, "5a", 0x5A}, {true, "", 0x20}, {true, "Q", 'Q'}};
    for (const Case& t : cases) {
        SCOPED_TRACE(std::string(t.chars ? "chars " : "cells ") + t.text);
        CHexWnd& w = open(0x40);
        int modified = 0;
        editorHost().markModified = [&] { ++modified; };
        if (t.chars)
            w.core().inCharColumn = 1;
        // The fill starts at the caret: bytes 0x20 to 0x3F, the last of the 0x40, are to change.
        w.core().caretCell = 0x20;
        w.core().digitPos = 0;
        QTimer::singleShot(0, [&] {
            if (auto* dlg = qobject_cast<CFillData*>(QApplication::activeModalWidget())) {
                dlg->edit()->setText(t.text);
                QTest::keyClick(dlg->edit(), Qt::Key_Return);
            }
        });
        w.onCommand(ID_FILL_TO_END);
        EXPECT_EQ(devCtx().mainBuf[0x20], t.expected);
        EXPECT_EQ(devCtx().mainBuf[0x3F], t.expected == 0x20 ? 0x3F : t.expected);
        EXPECT_EQ(modified, t.expected == 0x20 ? 0 : 1);
        // Drops the callback that refers to this round's local counter before the counter goes.
        resetEditorHost();
    }
}

TEST_F(Mouse, DragTimerAndGotoOnTheAddressColumn)
{
    CHexWnd& w = open(0x1000);
    const HexEditorCore& c = w.core();
    // Two pixels in from the corner, so the point lies inside the cell and not on its edge.
    QPoint p3 = toView(c.cellToPoint(3, 0)) + QPoint(2, 2);
    QPoint p9 = toView(c.cellToPoint(9, 0)) + QPoint(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, p3, w.viewport()->mapToGlobal(p3), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w.viewport(), &press);
    EXPECT_TRUE(w.scrollTimerActive());
    // Moves carry NoButton as their cause and the left button as held, the way Qt reports a drag.
    for (QPoint p : {p3 + QPoint(8, 0), p9}) {
        QMouseEvent move(QEvent::MouseMove, p, w.viewport()->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w.viewport(), &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, p9, w.viewport()->mapToGlobal(p9), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w.viewport(), &release);
    EXPECT_FALSE(w.scrollTimerActive());
    int64_t lo = 0, hi = 0;
    // Both ends belong to the block: a drag from cell 3 to cell 9 selects 3..9, and the caret
    // stays where the button was released.
    c.blockCells(lo, hi);
    EXPECT_EQ(lo, 3);
    EXPECT_EQ(hi, 9);
    EXPECT_EQ(c.caretCell, 9);

    // This point lies in the address column, where the context menu event opens the goto dialog
    // instead of a menu. shownAt keeps its default (0,0) if no dialog comes up.
    QPoint at(4, 30);
    QPoint global = w.viewport()->mapToGlobal(at);
    QPoint shownAt;
    QTimer::singleShot(0, [&] {
        if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shownAt = dlg->pos();
            EXPECT_EQ(dlg->property("dialogId").toInt(), 162);
            dlg->done(2);
        }
    });
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, global);
    QApplication::sendEvent(w.viewport(), &menu);
    EXPECT_EQ(shownAt, global);
}

TEST_F(Clipboard, TwoEditorsAndForeignPayloads)
{
    TempDir dir;
    ScopedChdir cd(dir.path());
    CHexWnd& a = open(0x100);
    a.core().blockStart = 0x10;
    a.core().blockEnd = 0x12;
    std::string written;
    editorHost().clipboardFileWritten = [&](const std::string& path) { written = path; };
    EXPECT_EQ(a.copyBlock(), 0);
    EXPECT_EQ(written, dir.file("tmpClipBoard"));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    // The block has only three bytes, 0x10 to 0x12, so the payload is more than the copied data
    // itself.
    EXPECT_EQ(data->data("application/x-chexwnd-binary").size(), 13);
    EXPECT_EQ(data->text().toStdString(), a.core().clipboardText(0x10, 0x12));
    EXPECT_TRUE(CHexWnd::isClipboardBlock());

    // The second editor works on secondMem through getExch(1). Pasted at 0x40, the three bytes
    // land at 0x40 to 0x42, which shows that a block passes between editors on different memories.
    devCtx().secondMem.fill(0);
    devCtx().eeprSz = 0x100;
    CHexWnd b(getExch(1), &styles);
    b.core().caretCell = 0x40;
    EXPECT_EQ(b.pasteBlock(), 0);
    EXPECT_EQ(devCtx().secondMem[0x40], 0x10);
    EXPECT_EQ(devCtx().secondMem[0x42], 0x12);

    // The clipboard takes ownership of the object. The format name is the editor's own but the
    // content isn't from a copy, so the paste must return -1 and leave the zeroed memory alone.
    auto* foreign = new QMimeData;
    foreign->setData("application/x-chexwnd-binary", QByteArray("/etc/passwd"));
    QGuiApplication::clipboard()->setMimeData(foreign);
    devCtx().secondMem.fill(0);
    EXPECT_EQ(b.pasteBlock(), -1);
    EXPECT_EQ(devCtx().secondMem[0x40], 0);
    EXPECT_FALSE(CHexWnd::isClipboardBlock());
}

TEST_F(Dialogs, DigitSetsAndResults)
{
    CHexWnd& w = open(0x100);
    {
        QPoint at(100, 100);
        CGotoDlg dlg(&at, &w, &w);
        dlg.show();
        // In hex mode the field drops "g" but takes digits of either case and keeps them as typed.
        QTest::keyClicks(dlg.edit(), "g");
        EXPECT_EQ(dlg.edit()->text(), "");
        QTest::keyClicks(dlg.edit(), "aF");
        EXPECT_EQ(dlg.edit()->text(), "aF");
        QTest::keyClick(dlg.edit(), Qt::Key_Backspace);
        EXPECT_EQ(dlg.edit()->text(), "a");
        int topic = 0;
        editorHost().help = [&](int t) { topic = t; };
        QTest::keyClick(dlg.edit(), Qt::Key_F1);
        EXPECT_EQ(topic, 11);
        saveShot(dlg.grab().toImage(), "dlg_goto.png");
        QTest::keyClick(dlg.edit(), Qt::Key_Return);
        // Return ends the dialog with result 1, and the remaining "a" is read as 0xA.
        EXPECT_EQ(dlg.result(), 1);
        EXPECT_EQ(dlg.getResult(), 0xA);
    }
    {
        CGotoDlg dlg(nullptr, &w, &w);
        dlg.show();
        QMouseEvent inside(QEvent::MouseButtonRelease, QPointF(2, 2), dlg.mapToGlobal(QPointF(2, 2)),
                           Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&dlg, &inside);
        EXPECT_TRUE(dlg.isVisible());
        // Only a release outside the dialog's area dismisses it, with result 2 and -1 as the
        // address; the one at (2,2) leaves it open.
        QMouseEvent outside(QEvent::MouseButtonRelease, QPointF(-50, -50), dlg.mapToGlobal(QPointF(-50, -50)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&dlg, &outside);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), 2);
        EXPECT_EQ(dlg.getResult(), -1);
    }
    w.onCommand(ID_OCTAL);
    {
        CGotoDlg dlg(nullptr, &w, &w);
        dlg.show();
        QTest::keyClicks(dlg.edit(), "78");
        // With octal chosen in the editor, the field takes 7 and refuses 8.
        EXPECT_EQ(dlg.edit()->text(), "7");
    }
    struct Fill { int width, radix; int maxLen; };
    // The limit is the digit count of the largest value: FF has 2, 65535 has 5, and 37777777777,
    // 32 bits in octal, has 11.
    for (Fill f : {Fill{ID_BYTE, ID_HEX, 2}, Fill{ID_SHORT, ID_DEC, 5}, Fill{ID_LONG, ID_OCTAL, 11}}) {
        w.onCommand(f.width);
        w.onCommand(f.radix);
        CFillData dlg(&w, &w);
        EXPECT_EQ(dlg.edit()->maxChars(), f.maxLen);
        if (f.width == ID_BYTE) {
            dlg.show();
            saveShot(dlg.grab().toImage(), "dlg_fill.png");
        }
    }
    devCtx().devClass = 9;
    {
        CFillData dlg(&w, &w);
        // For this class a fill value is a single character: a space, 0 or 1.
        EXPECT_EQ(dlg.edit()->maxChars(), 1);
        EXPECT_EQ(dlg.edit()->allowed(), " 01");
    }
    // Class, radix and width go back to normal, because the dialogs below are expected to show
    // byte values in hex.
    devCtx().devClass = 1;
    w.onCommand(ID_HEX);
    w.onCommand(ID_BYTE);
    {
        CStartEndBlockDlg empty(nullptr, &w, &w);
        empty.show();
        EXPECT_EQ(qobject_cast<QLineEdit*>(findItem(&empty, 1090))->text(), "");
        // The block is set before the second dialog is built, which then shows its start and
        // inclusive end as lower-case hex. Without a block the start field was empty.
        w.core().blockStart = 0x20;
        w.core().blockEnd = 0x2F;
        CStartEndBlockDlg dlg(nullptr, &w, &w);
        dlg.show();
        EXPECT_EQ(qobject_cast<QLineEdit*>(findItem(&dlg, 1090))->text(), "20");
        EXPECT_EQ(qobject_cast<QLineEdit*>(findItem(&dlg, 137))->text(), "2f");
        saveShot(dlg.grab().toImage(), "dlg_block.png");
    }
    {
        w.core().findBytes = {0x12, 0x34};
        CFindDlg dlg(&w, &w);
        dlg.show();
        EXPECT_EQ(dlg.edit()->text(), "12 34 ");
        saveShot(dlg.grab().toImage(), "dlg_find.png");
    }
}

TEST_F(BlockOps, CaptureAndRefresh)
{
    devCtx().devClass = 2;
    CHexWnd& w = open(0x4000);
    std::vector<std::function<void()>> posted;
    // Posted operations are only collected, so the test decides when and on which thread each one
    // runs.
    editorHost().postOperation = [&](std::function<void()> fn) { posted.push_back(std::move(fn)); };
    struct Call { BlockOp kind; uint32_t from, to; bool m; };
    std::vector<Call> calls;
    editorHost().blockOperation = [&](BlockOp k, uint32_t f, uint32_t t, bool m) {
        calls.push_back({k, f, t, m});
        return 0;
    };
    w.core().blockStart = 0;
    w.core().blockEnd = 0x1F;
    w.onCommand(ID_BLOCK_READ);
    ASSERT_EQ(posted.size(), 1u);
    // Runs the operation off the GUI thread. The join makes sure it has finished before calls is
    // read.
    std::thread([&] { posted[0](); }).join();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].from, 0x2000u);
    // The block's end is inclusive but the operation's is not: 0x1F + 1 = 0x20, and the 0x2000
    // offset expected for this class gives 0x2020.
    EXPECT_EQ(calls[0].to, 0x2020u);
    EXPECT_FALSE(calls[0].m);
    // Taken after the operation has finished but before events are processed, so the repaint has
    // to arrive through the event loop.
    int before = w.paintCount();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_GT(w.paintCount(), before);

    CHexWnd second(getExch(1), &styles);
    second.core().blockStart = 0;
    second.core().blockEnd = 3;
    second.onCommand(ID_BLOCK_PROGRAM);
    posted.back()();
    // The flag tells the memories apart: false for the editor on getExch(0), true for the one on
    // getExch(1).
    EXPECT_TRUE(calls.back().m);
    EXPECT_EQ(calls.back().kind, BlockOp::Program);

    // The editor goes before its operation runs.
    w.onCommand(ID_BLOCK_COMPARE);
    // A posted operation may outlive its editor. It must still run, and events it leaves behind
    // must not reach the destroyed widget.
    editor.reset();
    posted.back()();
    QApplication::processEvents();
    EXPECT_EQ(calls.back().kind, BlockOp::Compare);
}

namespace {
class Print : public HexWndTest {};
} // namespace

TEST_F(Print, PagesFollowThePlanAndTheFirstPageShot)
{
    TempDir dir;
    CHexWnd& w = open(4096);
    editorHost().documentPath = [] { return std::string("ramp.bin"); };
    QPrinter printer(QPrinter::HighResolution);
    // PDF output to a file needs no installed printer.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir.file("p.pdf")));
    PrintLayout l = w.printDocument(printer, false);
    EXPECT_EQ(l.plan.printLines, 256);
    // Division rounded up: at 60 lines a page, 256 lines would give (256 + 59) / 60 = 5 pages. The
    // 256 lines are 4096 bytes at 16 each.
    EXPECT_EQ(l.plan.pages, (256 + l.plan.linesPerPage - 1) / l.plan.linesPerPage);
    std::string pdf = readFileBytes(dir.file("p.pdf"));
    size_t pages = 0;
    for (size_t at = pdf.find("/Type /Page\n"); at != std::string::npos; at = pdf.find("/Type /Page\n", at + 1))
        ++pages;
    // Used when the type entry isn't directly followed by a newline. The plain search also matches
    // the page tree's "/Type /Pages", so those 12-character matches are left out.
    if (pages == 0)
        for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
            if (pdf.compare(at, 12, "/Type /Pages") != 0)
                ++pages;
    EXPECT_EQ(static_cast<int64_t>(pages), l.plan.pages);

    // The first page through the same painter, at a screen's resolution.
    QImage page(595, 842, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    // Keeps the plan but measures the font again for the image, since the copied metrics belong to
    // the high-resolution printer. Half the unused width becomes the left margin.
    PrintLayout screen = l;
    QFontMetrics fm(screen.font, &page);
    screen.lineHeight = fm.height() + fm.leading();
    screen.ascent = fm.ascent();
    screen.width = fm.horizontalAdvance(QString::fromStdString(w.core().formatPrintLine(0)));
    screen.left = (page.width() - screen.width) / 2;
    w.paintPrintPage(painter, screen, 1);
    painter.end();
    saveShot(page, "print_page1.png");
}

TEST_F(Print, SelectionIsOfferedOnlyWithABlock)
{
    CHexWnd& w = open(0x100);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    editorHost().printer = [&] { return &printer; };
    struct Seen {
        bool shown = false;
        bool selectionOffered = false;
        QAbstractPrintDialog::PrintRange range = QAbstractPrintDialog::AllPages;
    };
    // Opens the print dialog, notes what it offers and rejects it, so nothing is printed. The
    // timer has to be queued before print(), which blocks while the dialog is open.
    auto run = [&] {
        Seen seen;
        QTimer::singleShot(0, [&] {
            if (auto* dlg = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
                seen.shown = true;
                seen.selectionOffered = dlg->testOption(QAbstractPrintDialog::PrintSelection);
                seen.range = dlg->printRange();
                dlg->reject();
            }
        });
        w.print(false);
        return seen;
    };
    Seen none = run();
    // Without this check the defaults in Seen would satisfy the two expectations below even if no
    // dialog had appeared.
    ASSERT_TRUE(none.shown);
    EXPECT_FALSE(none.selectionOffered);
    EXPECT_NE(none.range, QAbstractPrintDialog::Selection);

    w.core().blockStart = 0x10;
    w.core().blockEnd = 0x3F;
    Seen block = run();
    ASSERT_TRUE(block.shown);
    EXPECT_TRUE(block.selectionOffered);
    // With a block the selection is not just offered but already chosen.
    EXPECT_EQ(block.range, QAbstractPrintDialog::Selection);
}
