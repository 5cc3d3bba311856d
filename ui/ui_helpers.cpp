/*
 * Finds dialog controls by their numeric id to read or change them, and tracks which window a
 * modal box belongs to. The item functions go through findItem, so an unknown id changes nothing
 * or reads as false. RunModal and GetModalParent share the modal parent in uiState, and both put
 * the main window there when it is null.
 */
#include "ui/ui_helpers.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>

#include "ui/help.h"
#include "ui/ui_state.h"

namespace ui {
UiState& uiState()
{
    static UiState state;
    return state;
}

void setMainWindow(QWidget* window) { uiState().mainWindow = window; }
QWidget* mainWindow() { return uiState().mainWindow; }

void resetUiState()
{
    uiState() = UiState{};
    setHelpHandler(nullptr);
}
} // namespace ui

QWidget* findItem(const QWidget* dialog, int id)
{
    if (!dialog)
        return nullptr;
    const QList<QWidget*> all = dialog->findChildren<QWidget*>();
    for (QWidget* w : all) {
        // A widget without the property gives an invalid variant, whose toInt() is 0; the validity
        // test keeps such widgets from matching id 0.
        const QVariant v = w->property("ctrlId");
        if (v.isValid() && v.toInt() == id)
            return w;
    }
    return nullptr;
}

bool IsItemChecked(const QWidget* dialog, int id)
{
    if (auto* box = qobject_cast<QCheckBox*>(findItem(dialog, id)))
        return box->checkState() != Qt::Unchecked;
    if (auto* button = qobject_cast<QAbstractButton*>(findItem(dialog, id)))
        return button->isChecked();
    return false;
}

void EnableItem(QWidget* dialog, int id, bool enable)
{
    if (QWidget* w = findItem(dialog, id))
        w->setEnabled(enable);
}

void EnableItems(QWidget* dialog, const int* ids, bool enable)
{
    // A null list counts as empty.
    for (; ids && *ids; ++ids)
        EnableItem(dialog, *ids, enable);
}

void ShowItem(QWidget* dialog, int id, bool show)
{
    if (QWidget* w = findItem(dialog, id))
        w->setVisible(show);
}

void SetItemCheck(QWidget* dialog, int id, int check)
{
    QWidget* w = findItem(dialog, id);
    if (auto* box = qobject_cast<QCheckBox*>(w)) {
        if (check == 2)
            box->setTristate(true);
        box->setCheckState(check == 2 ? Qt::PartiallyChecked : check ? Qt::Checked : Qt::Unchecked);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setChecked(check != 0);
    }
}

int findComboPrefix(const QStringList& items, const QString& text)
{
    const int n = static_cast<int>(items.size());
    // Counting from 1 and wrapping puts item 0 last: with 3 items the order is 1, 2, 0. An empty
    // list skips the loop, so the modulus is never taken by 0.
    for (int k = 1; k <= n; ++k) {
        const int i = k % n;
        if (items[i].startsWith(text, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

int SelectComboString(QComboBox* combo, const QString& text)
{
    if (!combo)
        return -1;
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    const int found = findComboPrefix(items, text);
    if (found >= 0)
        combo->setCurrentIndex(found);
    return found;
}

bool IsFocusInEdit()
{
    QWidget* w = QApplication::focusWidget();
    if (!w)
        return false;
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
           qobject_cast<QAbstractSpinBox*>(w);
}

void CloseOnClickOutside(QDialog* dialog, const QPoint& clientPoint)
{
    if (dialog && !dialog->frameGeometry().contains(dialog->mapToGlobal(clientPoint)))
        dialog->done(2);
}

int RunModal(QDialog& dialog)
{
    ui::UiState& s = ui::uiState();
    if (!s.modalParent)
        s.modalParent = s.mainWindow;
    // Nested runs each put back the parent they found. The guarded pointer turns null if that
    // widget is destroyed during exec(), so no dangling parent is restored and GetModalParent
    // falls back to the main window.
    const QPointer<QWidget> saved = s.modalParent;
    s.modalParent = &dialog;
    const int result = dialog.exec();
    s.modalParent = saved;
    return result;
}

QWidget* GetModalParent()
{
    ui::UiState& s = ui::uiState();
    if (!s.modalParent)
        s.modalParent = s.mainWindow;
    return s.modalParent;
}
