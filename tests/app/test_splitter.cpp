// The splitter's rows: their minimum height, no collapsing, the focus after
// a rebuild, Shift+F6 between the rows and the active editor's lifetime.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSplitter>
#include <QTest>

#include <functional>

#include "app/editor_wiring.h"
#include "app/log_bar.h"
#include "editors/gui/hex_wnd.h"
#include "tests/app/app_fixture.h"

namespace {

class Splitter : public AppTest {
protected:
    // A window-mode start, shown and active, with the device of the row classes.
    MainFrame* startWith(AppHarness& h, const FakeDevice& device)
    {
        if (!h.start())
            return nullptr;
        MainFrame* frame = h.app->frame();
        frame->resize(700, 500);
        frame->activateWindow();
        if (!QTest::qWaitForWindowActive(frame))
            return nullptr;
        selectFakeDevice(device);
        frame->rebuildViews();
        return frame;
    }
    static constexpr FakeDevice kOneRow{1, 0, 0, 0, false, 0x8000};
    static constexpr FakeDevice kTwoRows{6, 256, 0, 0, false, 0x2000};
    static constexpr FakeDevice kFuses{10, 0, 0, 0, false, 0x1000};

    // Drags the handle between the rows to the splitter's y (global).
    static void dragHandle(QSplitter* splitter, int y)
    {
        QSplitterHandle* handle = splitter->handle(1);
        const QPoint start(handle->width() / 2, handle->height() / 2);
        const QPoint end = splitter->mapToGlobal(QPoint(start.x(), y));
        QMouseEvent press(QEvent::MouseButtonPress, start, handle->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(handle, &press);
        const QPoint local = handle->mapFromGlobal(end);
        QMouseEvent move(QEvent::MouseMove, local, end, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, local, end, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &release);
    }
    // The active editor is absent or the editor of a current row.
    static bool activeIsLive(MainFrame* frame)
    {
        QWidget* active = frame->activeEditor();
        return !active || active == rowEditor(frame->view(0)) || active == rowEditor(frame->view(1));
    }
};

TEST_F(Splitter, FactoryRowsGetTenPixelsAndNeverCollapse)
{
    AppHarness h;
    ASSERT_TRUE(h.start());
    MainFrame* frame = h.app->frame();
    frame->resize(700, 500);
    setViewFactory([](ViewKind, QWidget* parent) { return new QWidget(parent); });  // no minimum of its own
    selectFakeDevice(kTwoRows);
    frame->rebuildViews();
    QApplication::processEvents();
    QSplitter* splitter = frame->splitter();
    ASSERT_EQ(frame->viewCount(), 2);
    ASSERT_EQ(splitter->count(), 2);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(frame->view(row)->minimumHeight(), 10) << row;
        EXPECT_FALSE(splitter->isCollapsible(row)) << row;
    }
    // Dragged to either end, both rows keep at least their 10 pixels.
    for (int y : {splitter->height() + 200, -200}) {
        dragHandle(splitter, y);
        QApplication::processEvents();
        const QList<int> sizes = splitter->sizes();
        ASSERT_EQ(sizes.size(), 2);
        EXPECT_GE(sizes[0], 10) << y;
        EXPECT_GE(sizes[1], 10) << y;
        EXPECT_GE(frame->view(0)->height(), 10) << y;
        EXPECT_GE(frame->view(1)->height(), 10) << y;
        EXPECT_EQ(frame->viewCount(), 2);
    }
    // The second row added on its own (32829) follows the same rule.
    frame->onCommand(32829);
    frame->onCommand(32829);
    ASSERT_EQ(frame->viewCount(), 2);
    EXPECT_EQ(frame->view(1)->minimumHeight(), 10);
    EXPECT_FALSE(splitter->isCollapsible(splitter->indexOf(frame->view(1))));
}

TEST_F(Splitter, FirstRowTakesTheFocusAfterEachRebuild)
{
    AppHarness h;
    MainFrame* frame = startWith(h, kOneRow);
    ASSERT_NE(frame, nullptr);
    const FakeDevice devices[] = {kTwoRows, kFuses, kOneRow, kTwoRows};
    for (const FakeDevice& device : devices) {
        // The focus elsewhere: in the log bar, or in the second row.
        if (frame->view(1))
            frame->view(1)->setFocus();
        else
            frame->logBar()->setFocus();
        QApplication::processEvents();
        selectFakeDevice(device);
        frame->rebuildViews();
        QApplication::processEvents();
        EXPECT_TRUE(frame->view(0)->hasFocus()) << "class " << device.devClass;
        EXPECT_EQ(frame->activeEditor(), rowEditor(frame->view(0))) << "class " << device.devClass;
    }
}

TEST_F(Splitter, ShiftF6MovesBetweenTheRowsAndStaysWithOne)
{
    AppHarness h;
    MainFrame* frame = startWith(h, kTwoRows);
    ASSERT_NE(frame, nullptr);
    CHexWnd* first = rowEditor(frame->view(0));
    CHexWnd* second = rowEditor(frame->view(1));
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->hasFocus());
    // From the editor with the focus, and from the log bar with the first
    // editor still the active one.
    QTest::keyClick(first, Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(second->hasFocus());
    EXPECT_EQ(frame->activeEditor(), second);
    QTest::keyClick(second, Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(first->hasFocus());
    EXPECT_EQ(frame->activeEditor(), first);
    frame->logBar()->setFocus();
    QTest::keyClick(frame->logBar(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(second->hasFocus());

    selectFakeDevice(kOneRow);
    frame->rebuildViews();
    CHexWnd* only = rowEditor(frame->view(0));
    ASSERT_TRUE(only->hasFocus());
    QTest::keyClick(only, Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(only->hasFocus());
    EXPECT_EQ(frame->activeEditor(), only);
    EXPECT_EQ(frame->viewCount(), 1);
}

TEST_F(Splitter, ActiveEditorIsNeverADeletedOne)
{
    AppHarness h;
    MainFrame* frame = startWith(h, kTwoRows);
    ASSERT_NE(frame, nullptr);
    // Each step deletes the row whose editor is the active one, then runs
    // commands that reach the active editor.
    const std::function<void()> steps[] = {
        [&] { frame->onCommand(32829); },  // the second row goes
        [&] { frame->rebuildViews(); },    // both rows are made again
        [&] {
            selectFakeDevice(kFuses);
            frame->rebuildViews();
        },
        [&] {
            selectFakeDevice(kTwoRows);
            frame->rebuildViews();
        },
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        QWidget* row = frame->view(1) ? frame->view(1) : frame->view(0);
        row->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(frame->activeEditor(), rowEditor(row)) << i;
        steps[i]();
        QApplication::processEvents();
        EXPECT_TRUE(activeIsLive(frame)) << i;
        bool checked = false;
        frame->query(32875, &checked);
        frame->query(32787, &checked);
        frame->onCommand(57681);
        EXPECT_TRUE(activeIsLive(frame)) << i;
    }
}

} // namespace
