/*
 * Manages a tool bar with an optional label and up to three check boxes, rebuilt by each setupBar
 * call. The boxes, their actions and the count in use are shared state that destroyControls resets
 * before new controls are made. The getters and setters tolerate missing boxes, so they can be
 * called before the first setup. User clicks leave through checkClicked with the id of the box.
 */
#include "app/type_tool_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>

#include "common/trace_log.h"

CTypeToolBar::CTypeToolBar(QWidget* parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("typeToolBar"));
    setMovable(true);
    setFloatable(true);
    setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
}

namespace {

constexpr int kSlotFirstId = 32884;

// The system's message font, made once.
const QFont& barFont()
{
    // Built on the first setupBar call, not at program load; a later change of the application
    // font is not picked up.
    static const QFont font = QApplication::font("QMessageBox");
    return font;
}

} // namespace

void CTypeToolBar::setupBar(const char* label, const char* const* names)
{
    destroyControls();
    int texts = 0;
    // The entry is read before the limit is tested, so the list needs its closing null even with
    // three names.
    while (names && names[texts] && texts < 3)
        ++texts;
    // The label counts too: a label with three boxes gives 4, a single box without a label gives
    // 1.
    m_count = texts + (label ? 1 : 0);
    if (label) {
        m_label = new QLabel(QString::fromUtf8(label), this);
        m_label->setFont(barFont());
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setFixedWidth(QFontMetrics(barFont()).horizontalAdvance(m_label->text()) + 20);
        m_labelAction = addWidget(m_label);
        m_labelAction->setProperty("slotId", kSlotFirstId);
    }
    for (int k = 0; k < texts; ++k) {
        auto* box = new QCheckBox(QString::fromUtf8(names[k]), this);
        const int id = kCheckFirstId + k;
        box->setProperty("ctrlId", id);
        box->setChecked(true);
        box->setFont(barFont());
        box->setFixedWidth(QFontMetrics(barFont()).horizontalAdvance(box->text()) + 30);
        // clicked comes from user action and not from setChecked, so setting boxes from code does
        // not emit checkClicked.
        connect(box, &QCheckBox::clicked, this, [this, id] { emit checkClicked(id); });
        m_checks[k] = box;
        m_checkActions[k] = addWidget(box);
        // Slots follow the position in the bar: the first box gets 32885 after a label and 32884
        // without one.
        m_checkActions[k]->setProperty("slotId", kSlotFirstId + (label ? 1 : 0) + k);
    }
}

void CTypeToolBar::destroyControls()
{
    // The widget action of addWidget owns its widget and deletes it with itself.
    auto drop = [this](QWidget*& widget, QAction*& action) {
        // Deleting the action normally deletes the widget as well, and the QPointer then turns
        // null, so the later delete does nothing. Without an action that delete frees the widget
        // itself.
        QPointer<QWidget> alive(widget);
        if (action) {
            removeAction(action);
            delete action;
        }
        delete alive.data();
        widget = nullptr;
        action = nullptr;
    };
    for (int k = 0; k < 3; ++k) {
        // drop needs a QWidget pointer by reference, so it works on a copy and the typed member is
        // cleared separately.
        QWidget* box = m_checks[k];
        drop(box, m_checkActions[k]);
        m_checks[k] = nullptr;
    }
    QWidget* label = m_label;
    drop(label, m_labelAction);
    m_label = nullptr;
    m_count = 0;
}

bool CTypeToolBar::isReady() const { return m_checks[0] != nullptr; }

void CTypeToolBar::setChecks(bool main, bool second, bool third)
{
    if (m_checks[0])
        m_checks[0]->setChecked(main);
    if (m_count >= 2) {
        if (m_checks[1])
            m_checks[1]->setChecked(second);
        if (m_checks[2])
            m_checks[2]->setChecked(third);
    }
}

void CTypeToolBar::getChecks(int& config, int& eeprom, int& main) const
{
    // This default also covers a bar that was never set up. From a count of 2 on, all three boxes
    // must exist.
    if (m_count < 2) {
        config = 0;
        eeprom = 0;
        main = 1;
        return;
    }
    if (m_checks[0] && m_checks[1] && m_checks[2]) {
        // The results run opposite to the boxes: config is box 2, eeprom box 1 and main box 0,
        // while setChecks takes them from box 0 up.
        config = m_checks[2]->isChecked() ? 1 : 0;
        eeprom = m_checks[1]->isChecked() ? 1 : 0;
        main = m_checks[0]->isChecked() ? 1 : 0;
        return;
    }
    g_traceLog.printf("CTypeToolBar::getCheck() error is0=%d is1=%d is2=%d\n", m_checks[0] ? 1 : 0,
                      m_checks[1] ? 1 : 0, m_checks[2] ? 1 : 0);
    config = eeprom = main = 0;
}

bool CTypeToolBar::getFirstCheck() const { return m_checks[0] && m_checks[0]->isChecked(); }

void CTypeToolBar::setFirstCheck(bool state)
{
    if (m_checks[0])
        m_checks[0]->setChecked(state);
}

void CTypeToolBar::enableCheck(int i, bool enable)
{
    if (i >= 0 && i < 3 && m_checks[i])
        m_checks[i]->setEnabled(enable);
}

QCheckBox* CTypeToolBar::check(int i) const { return i >= 0 && i < 3 ? m_checks[i] : nullptr; }
