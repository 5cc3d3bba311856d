#pragma once
// A recording spin exchanger and a grid in a window, shared by the grid,
// editor and property dialog tests.

#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

#include "ui/xlist_ctrl.h"

// The value is an int shown as "<n> V"; setFromText reads the leading number.
class FakeSpinExch : public IXSpinExch {
public:
    int value = 5;
    std::vector<std::string> calls;

    void applyText(int row, int column, const std::string& text) override
    {
        calls.push_back("apply " + pos(row, column) + " " + text);
        value = std::atoi(text.c_str());
    }
    void setFromText(int row, int column, const std::string& text, std::string& shown) override
    {
        calls.push_back("set " + pos(row, column) + " " + text);
        value = std::atoi(text.c_str());
        shown = std::to_string(value) + " V";
    }
    void getValueText(int, int, std::string& text) override { text = std::to_string(value) + " V"; }
    int step(int row, int column, int delta) override
    {
        calls.push_back("step " + pos(row, column) + " " + std::to_string(delta));
        value += delta;
        return value;
    }

private:
    static std::string pos(int row, int column) { return std::to_string(row) + "," + std::to_string(column); }
};

inline void waitActive(QWidget& w)
{
    w.show();
    w.activateWindow();
    QApplication::setActiveWindow(&w);
    (void)QTest::qWaitForWindowActive(&w);
}

inline void sendWheel(QWidget* target, int delta)
{
    const QPointF pos(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent wheel(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}
