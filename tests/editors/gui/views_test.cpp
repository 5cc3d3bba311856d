/*
 * Shows the memory, fuse and PLM editor views as live Qt widgets, sends them keys, clicks and
 * scrolls, and checks the focus, layout, pixels and global buffers that result. A fixture helper
 * prepares the global device state first and builds the view after it, because that state decides
 * which editor window the view gets. Header and editor work as a pair: scrolling or moving the
 * caret in the editor changes the header, and the polarity field in the PLM header trades focus
 * with the editor. Queued Qt events are pumped before checks that depend on them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>

#include <memory>

#include "buffers/buffer_hooks.h"
#include "buffers/device_context.h"
#include "buffers/fuse_map.h"
#include "buffers/plm_table.h"
#include "common/settings_vars.h"
#include "common/styles.h"
#include "editors/gui/editor_host.h"
#include "editors/gui/header_wnd.h"
#include "editors/gui/hex_view.h"
#include "editors/gui/hex_wnd.h"
#include "editors/gui/jedec_wnd.h"
#include "editors/gui/plm_wnd.h"
#include "editors/hex_commands.h"
#include "ui/colorref.h"
#include "ui/ui_helpers.h"

namespace {

// The picture is for looking at: no test compares it with a stored one, and the result of the save
// does not decide whether the test passes.
void saveShot(QWidget& w, const char* name)
{
    QDir().mkpath(ZEL_SHOTS_DIR);
    w.grab().save(QString(ZEL_SHOTS_DIR) + "/" + name);
}

// Writes the caret straight into the core without sending a key, so a test can start from a known
// cell. The digit position is cleared too, or one left by an earlier key would carry over.
void at(CPlmWnd* w, int64_t cell)
{
    w->core().caretCell = cell;
    w->core().digitPos = 0;
}

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A flash time of 0 stops the caret blinking, so grabbed pixels do not depend on when the
        // grab happens.
        QApplication::setCursorFlashTime(0);
        resetBuffersState();
        resetPlmState();
        installPlmHooks();
        resetAllStyles();
        UseJedecEditor = 0;
        devCtx().devClass = 1;
    }
    void TearDown() override
    {
        // The view goes first, so that no widget is left alive while the host, styles and buffers
        // it works with are reset.
        view.reset();
        resetEditorHost();
        ui::resetUiState();
        resetAllStyles();
        resetPlmState();
        resetBuffersState();
        UseJedecEditor = 0;
    }
    // Each byte holds the low 8 bits of its address, so byte 5 is 5 and byte 0x100 is 0 again. The
    // device class is left alone: after plm() or pld() in the same test it would still be theirs.
    CHexView& memory(uint32_t size, QSize at = QSize(760, 300))
    {
        devCtx().devSize = size;
        devCtx().reallocMainBuf();
        for (uint32_t i = 0; i < size; ++i)
            devCtx().mainBuf[i] = static_cast<uint8_t>(i);
        return make(HexViewKind::Main, at);
    }
    CHexView& plm(QSize at = QSize(760, 300))
    {
        devCtx().devClass = 8;
        devCtx().ensurePlmTable();
        plmInit();
        return make(HexViewKind::Jedec, at);
    }
    // The map gets one byte per 8 fuses plus one for a remainder: 2194 fuses give 274 + 1 = 275
    // bytes. The count is stored in 16 bits, so it must not exceed 65535.
    CHexView& pld(uint32_t fuses, uint32_t row, QSize at = QSize(760, 300))
    {
        DeviceContext& d = devCtx();
        d.devClass = 10;
        d.fuseCount = static_cast<uint16_t>(fuses);
        d.fuseRow = row;
        d.fuseMap.assign(fuses / 8 + 1, 0);
        return make(HexViewKind::Jedec, at);
    }
    // The new view is built before the old one is deleted, and any reference from an earlier call
    // is dead afterwards. The window has to be shown and made active, or a later setFocus() would
    // not give it the application's focus widget.
    CHexView& make(HexViewKind kind, QSize at)
    {
        view.reset(createHexView(kind));
        view->resize(at);
        view->show();
        QApplication::setActiveWindow(view.get());
        QApplication::processEvents();
        return *view;
    }
    // Takes the key code and the text separately, so a test can send pairs that QTest::keyClick
    // would not make, such as a Cyrillic key code or an upper-case letter without Shift.
    void press(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(w, &e);
    }

    std::unique_ptr<CHexView> view;
};
class Views : public ViewTest {};
class Headers : public ViewTest {};
class PlmKeys : public ViewTest {};
class PolarityEdit : public ViewTest {};

TEST_F(Views, KindsAndLayout)
{
    CHexView& v = memory(1024);
    EXPECT_STREQ(v.metaObject()->className(), "CMainHexView");
    EXPECT_STREQ(v.editor()->metaObject()->className(), "CHexWnd");
    EXPECT_STREQ(v.header()->metaObject()->className(), "CHeaderWnd");
    int h = v.header()->getHeight();
    EXPECT_GT(h, 0);
    EXPECT_EQ(v.editor()->geometry(), QRect(0, h, 760, 300 - h));
    EXPECT_EQ(v.header()->geometry(), QRect(0, 0, 760, h));

    TextStyle& header = getMainStyles().style(STYLE_HEADER);
    header.font.setSize(header.font.getSize() * 2);
    v.recalcLayout();
    int h2 = v.header()->getHeight();
    EXPECT_GT(h2, h);
    EXPECT_EQ(v.editor()->geometry().top(), h2);
    // What the header gains the editor loses: the expression comes to 300 - h2, so the two still
    // fill the window exactly.
    EXPECT_EQ(v.editor()->height(), 300 - h - (h2 - h));
}

TEST_F(Views, FocusGoesToTheEditor)
{
    QWidget* active = nullptr;
    editorHost().setActiveEditor = [&](QWidget* w) { active = w; };
    CHexView& v = memory(1024);
    v.setFocus();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), v.editor());
    EXPECT_EQ(active, v.editor());
}

TEST_F(Views, InitBufferAndBufferLoaded)
{
    CHexView& v = memory(1024);
    EXPECT_FALSE(v.onCommand(ID_INIT_BUFFERS));
    EXPECT_TRUE(v.onCommand(ID_INIT_BUFFER));
    // memory() had put 5 here, so the blank value shows that the command reached the buffer.
    EXPECT_EQ(devCtx().mainBuf[5], devCtx().blankByte);

    v.editor()->core().caretCell = 40;
    v.editor()->selectRange(0, 3, false);  // a block that the load moves
    // Both ends are inclusive, so the block becomes the 256 loaded bytes and replaces the
    // selection made above. The caret leaves cell 40 for cell 0, and focus comes back to the
    // editor.
    v.onBufferLoaded(0x100, 0x1FF);
    auto r = v.editor()->core().blockBytes();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, 0x100);
    EXPECT_EQ(r->last, 0x1FF);
    EXPECT_EQ(v.editor()->core().getCaretCell(), 0);
    EXPECT_EQ(v.editor()->core().digitPos, 1);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), v.editor());
}

TEST_F(Views, FuseEditorsAndShots)
{
    CHexView& m = memory(0x8000);
    saveShot(m, "view_hex.png");
    m.editor()->onCommand(ID_SHORT);
    saveShot(m, "view_short.png");

    CHexView& j = pld(2194, 32);
    EXPECT_STREQ(j.editor()->metaObject()->className(), "CJedecWnd");
    EXPECT_STREQ(j.header()->metaObject()->className(), "CJedecHeader");
    for (uint32_t f : {0u, 2u, 65u, 100u})
        setFuse(1, f);
    // The fuses were set behind the editor's back, so it has to be told to redraw before the shot.
    j.editor()->refresh(-1);
    saveShot(j, "view_jedec.png");

    // With the same device and the same view kind, this flag alone swaps the PLM window for the
    // fuse one. It must be set before plm(), which creates the view.
    UseJedecEditor = 1;
    EXPECT_STREQ(plm().editor()->metaObject()->className(), "CJedecWnd");
    UseJedecEditor = 0;
    CHexView& p = plm();
    EXPECT_STREQ(p.metaObject()->className(), "CJedecView");
    EXPECT_STREQ(p.editor()->metaObject()->className(), "CPlmWnd");
    EXPECT_STREQ(p.header()->metaObject()->className(), "CPlmHeader");
    auto* plmWnd = static_cast<CPlmWnd*>(p.editor());
    EXPECT_EQ(plmWnd->core().dataExch(), &plmWnd->ownExch());
    p.setFocus();
    for (int key : {Qt::Key_H, Qt::Key_L, Qt::Key_Minus, Qt::Key_Period})
        QTest::keyClick(p.editor(), static_cast<Qt::Key>(key));
    QApplication::processEvents();
    // Each key fills one input and moves on to the next, so four keys fill the first four of
    // sixteen columns; the rest keep the pattern that plmInit() gave them.
    EXPECT_EQ(plmWnd->plmCore().lineText(0), "H L - . . . . . . . . . . . . .   A A A A A A A A");
    saveShot(p, "view_plm.png");
    plmSetRow(kPlmRowPolarity, 0x01);
    at(plmWnd, 35);
    QTest::keyClick(p.editor(), Qt::Key_Up);
    QApplication::processEvents();
    saveShot(p, "view_plm_polarity.png");
}

TEST_F(Headers, ScrollShiftsTheStrip)
{
    CHexView& v = memory(1024, QSize(300, 200));
    CHeaderWnd* h = v.header();
    QImage before = h->grab().toImage();
    const int s = 40;
    v.editor()->horizontalScrollBar()->setValue(s);
    QApplication::processEvents();
    // A scroll bar clamps its value to its range, so a window too wide to scroll 40 pixels would
    // make the pixel comparison below meaningless.
    ASSERT_EQ(v.editor()->scrollOffset().x(), s);
    QImage after = h->grab().toImage();
    // What stood at x + 40 must now stand at x. The assertion ends the test at the first wrong
    // pixel instead of reporting thousands.
    for (int x = 0; x + s < before.width() - 2; ++x)
        for (int y = 0; y < before.height(); ++y)
            ASSERT_EQ(after.pixel(x, y), before.pixel(x + s, y)) << x << "," << y;
}

TEST_F(Headers, PanelSpansAWideWindowAndFollowsTheCaret)
{
    CHexView& v = memory(1024, QSize(1600, 200));
    CHeaderWnd* h = v.header();
    // The cells must end inside the window, or the pixels sampled near the right end would not
    // show that the panel goes on past them.
    ASSERT_GT(1600, v.editor()->core().cellsRightEdge());
    QImage img = h->grab().toImage();
    QColor face = h->palette().color(QPalette::Button);
    EXPECT_EQ(QColor(img.pixel(1590, h->height() / 2)), face);
    EXPECT_NE(QColor(img.pixel(1599, h->height() / 2)), face) << "the panel's right edge";

    QRect address(0, 0, v.editor()->core().dataOrigin.x, h->height());
    QImage a0 = img.copy(address);
    v.setFocus();
    QTest::keyClick(v.editor(), Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_NE(h->grab().toImage().copy(address), a0);
    EXPECT_EQ(h->captions()[0].text, "000010");
}

TEST_F(PlmKeys, ByKeyWhateverTheLayoutAndCase)
{
    CHexView& v = plm();
    auto* w = static_cast<CPlmWnd*>(v.editor());
    v.setFocus();
    press(w, 0x0420, QString::fromUtf8("Р"));  // the H key on the Russian layout
    at(w, 2);
    press(w, Qt::Key_H, "H");  // Caps Lock: an upper-case letter without Shift
    at(w, 4);
    press(w, 0x0414, QString::fromUtf8("д"));  // L
    at(w, 6);
    press(w, Qt::Key_H, "h", Qt::ShiftModifier);
    EXPECT_EQ(w->plmCore().lineText(0).substr(0, 8), "H H L H ");

    // Inputs take two cells each, as the 2, 4 and 6 above show, so sixteen of them fill cells 0 to
    // 31. Cell 36 is then output 4 counting from 0, the letter on which Up must land.
    at(w, 36);
    QTest::keyClick(w, Qt::Key_Up);
    QApplication::processEvents();
    auto* header = static_cast<CPlmHeader*>(v.header());
    EXPECT_EQ(QApplication::focusWidget(), header->polarity());
    EXPECT_EQ(header->polarity()->position(), 4);
    QTest::keyClick(header->polarity(), Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), w);
}

TEST_F(PolarityEdit, LettersMarkModifiedAndMoveWithTheScroll)
{
    int modified = 0;
    editorHost().markModified = [&] { ++modified; };
    CHexView& v = plm(QSize(300, 200));
    auto* header = static_cast<CPlmHeader*>(v.header());
    CInverseEdit* pol = header->polarity();
    EXPECT_EQ(pol->text(), "H H H H H H H H");
    pol->setFocus();
    // Each L sets one bit and steps right, except that the last stays on letter 7. Eight changes
    // give 0xFF and eight modified marks.
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(pol, Qt::Key_L);
    EXPECT_EQ(pol->text(), "L L L L L L L L");
    EXPECT_EQ(pol->position(), 7);
    EXPECT_EQ(plmGetRow(kPlmRowPolarity), 0xFF);
    EXPECT_EQ(modified, 8);
    QTest::keyClick(pol, Qt::Key_Return);
    EXPECT_EQ(pol->position(), 0);
    // Return went back to letter 0, which is bit 7, so H clears the top bit: 0xFF becomes 0x7F.
    // The caret is then on 1, Backspace takes it to 0 and two Rights to 2.
    QTest::keyClick(pol, Qt::Key_H);
    EXPECT_EQ(plmGetRow(kPlmRowPolarity), 0x7F);
    QTest::keyClick(pol, Qt::Key_Backspace);
    QTest::keyClick(pol, Qt::Key_Right);
    QTest::keyClick(pol, Qt::Key_Right);
    EXPECT_EQ(pol->position(), 2);
    // A letter and its gap are two letter widths, so a click just past 10 widths hits letter 5.
    QTest::mouseClick(pol, Qt::LeftButton, {}, QPoint(pol->letterWidth() * 10 + 1, 3));
    EXPECT_EQ(pol->position(), 5);

    int x0 = pol->x();
    v.editor()->horizontalScrollBar()->setValue(24);
    QApplication::processEvents();
    header->repaint();
    // Compared with the real offset rather than 24, as the bar may clamp the value; the next check
    // rules out an offset of 0.
    EXPECT_EQ(pol->x(), x0 - v.editor()->scrollOffset().x());
    EXPECT_GT(v.editor()->scrollOffset().x(), 0);
}

TEST_F(PolarityEdit, TheCaretLeavesItsLetterReadable)
{
    CHexView& v = plm();
    CInverseEdit* pol = static_cast<CPlmHeader*>(v.header())->polarity();
    pol->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(pol->hasFocus());
    const QImage img = pol->grab().toImage();
    const int w = pol->letterWidth();
    const QColor ink = ui::toQColor(getMainStyles().style(STYLE_DATA).textColor);
    const QColor paper = ui::toQColor(getMainStyles().style(STYLE_DATA).bkColor);
    int inkPixels = 0, paperPixels = 0;
    // The caret's rows: its right edge is ink; the letter lies within.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < w && img.pixelColor(w - 1, y) == ink; ++x) {
            // Only exact matches count, so blended pixels at the letter's edges fall in neither
            // sum. Paper inside the ink block means the letter is drawn in the background colour.
            const QColor c = img.pixelColor(x, y);
            inkPixels += c == ink;
            paperPixels += c == paper;
        }
    EXPECT_GT(inkPixels, 0) << "the caret block";
    EXPECT_GT(paperPixels, 0) << "the letter inside it";
}

} // namespace
