// Painting, keys and clicks cost the visible lines, not the buffer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>

#include "buffers/data_exch.h"
#include "buffers/device_context.h"
#include "common/styles.h"
#include "editors/gui/editor_host.h"
#include "editors/gui/hex_wnd.h"

namespace {
// A view of any size with no buffer behind it: every byte is its address's
// low byte.  Records the reads and fails on any outside the view.
class CountingExch : public IDataExch {
public:
    explicit CountingExch(uint32_t n) : n(n) {}
    uint32_t baseOffset() override { return 0; }
    uint32_t displayBase() override { return 0; }
    void write(uint32_t, uint32_t, int) override {}
    void clear() override {}
    uint32_t size() override { return n; }
    uint32_t chipSize() override { return n; }
    void mirror() override {}
    int editCommand(int, uint32_t, uint32_t) override { return 0; }
    void setWnd(void*) override {}
    uint32_t read(uint32_t addr) override
    {
        if (addr >= n)
            ADD_FAILURE() << "read at " << addr << " of a view of " << n;
        ++reads;
        lo = std::min(lo, addr);
        hi = std::max(hi, addr);
        return addr & 0xFF;
    }
    void resetCounts()
    {
        reads = 0;
        lo = UINT32_MAX;
        hi = 0;
    }

    uint32_t n;
    int64_t reads = 0;
    uint32_t lo = UINT32_MAX;
    uint32_t hi = 0;
};

class Cost : public ::testing::Test {
protected:
    void SetUp() override
    {
        QApplication::setCursorFlashTime(0);
        devCtx().reset();
        devCtx().devClass = 1;
    }
    void TearDown() override
    {
        editor.reset();
        resetEditorHost();
        devCtx().reset();
    }
    CHexWnd& open(CountingExch& exch)
    {
        editor = std::make_unique<CHexWnd>(&exch, &getMainStyles());
        editor->resize(760, 400);
        editor->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        editor->setFocus();
        QApplication::processEvents();
        return *editor;
    }
    // The lines the viewport shows now, as [first, last).
    std::pair<int64_t, int64_t> shownLines() const
    {
        const HexEditorCore& c = editor->core();
        return c.visibleLines(c.scrollY(), c.scrollY() + editor->viewport()->height());
    }
    void key(int qtKey, Qt::KeyboardModifiers mods)
    {
        QKeyEvent press(QEvent::KeyPress, qtKey, mods);
        QApplication::sendEvent(editor.get(), &press);
        QKeyEvent release(QEvent::KeyRelease, qtKey, mods);
        QApplication::sendEvent(editor.get(), &release);
    }

    std::unique_ptr<CHexWnd> editor;
};
} // namespace

TEST_F(Cost, OnePaintReadsOnlyTheVisibleLines)
{
    CountingExch exch(64u << 20);
    CHexWnd& w = open(exch);
    // Somewhere in the middle, so that reads before and after would show.
    w.core().setClientSize(w.viewport()->width(), w.viewport()->height());
    w.core().moveCaretToAddress(32u << 20);
    w.refresh(-1);
    QApplication::processEvents();
    exch.resetCounts();
    int before = w.paintCount();
    w.viewport()->repaint();
    ASSERT_EQ(w.paintCount(), before + 1);

    auto [first, last] = shownLines();
    const int64_t perLine = w.core().bytesPerLine();
    ASSERT_GT(last, first);
    EXPECT_GT(exch.reads, 0);
    // A cell and its character at most, for each visible byte.
    EXPECT_LE(exch.reads, 2 * (last - first) * perLine);
    EXPECT_GE(static_cast<int64_t>(exch.lo), first * perLine);
    EXPECT_LT(static_cast<int64_t>(exch.hi), last * perLine);
}

TEST_F(Cost, CtrlEndGivesOnePaint)
{
    CountingExch exch(64u << 20);
    CHexWnd& w = open(exch);
    int before = w.paintCount();
    key(Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(w.paintCount(), before + 1);
    EXPECT_EQ(shownLines().second, w.core().totalLines());
}

// The largest views: the vertical bar counts lines, and the last line is
// still reached, shown and clickable.
TEST_F(Cost, FourGigabyteViewReachesItsLastLine)
{
    struct Case {
        uint32_t size;
        const char* lastAddress;
    };
    for (Case t : {Case{0xFFFFFFF0u, "FFFFFFE0"}, Case{0xFFFFFFFFu, "FFFFFFF0"}}) {
        SCOPED_TRACE(t.lastAddress);
        CountingExch exch(t.size);
        CHexWnd& w = open(exch);
        key(Qt::Key_End, Qt::ControlModifier);
        QApplication::processEvents();
        const HexEditorCore& c = w.core();
        const int64_t lastLine = c.totalLines() - 1;
        EXPECT_EQ(shownLines().second, lastLine + 1);
        EXPECT_EQ(w.core().renderLine(lastLine).address.text, t.lastAddress);
        exch.resetCounts();
        w.viewport()->repaint();
        EXPECT_EQ(exch.hi, t.size - 1) << "the last byte is painted";

        // A click on the third cell of the last line.
        const int64_t cell = lastLine * c.cellsPerLine + 2;
        HexPoint p = c.cellToPoint(cell, 0);
        QPoint at(static_cast<int>(p.x - c.scrollX() + 2), static_cast<int>(p.y - c.scrollY() + 2));
        ASSERT_GE(at.y(), 0);
        ASSERT_LT(at.y(), w.viewport()->height());
        QTest::mouseClick(w.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(c.caretCell, cell);
        EXPECT_EQ(c.caretAddress(), lastLine * 16 + 2);
        editor.reset();
    }
}
