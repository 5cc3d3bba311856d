#pragma once
// The recurring chores of dialog code: controls by id (the widget property
// "ctrlId", searched through all descendants), combo selection, the focus
// test, modal runs with a remembered parent.  A widget is already an object,
// so no attach helper is needed.

#include <QPoint>
#include <QString>
#include <QStringList>

class QComboBox;
class QDialog;
class QWidget;

// The first descendant whose "ctrlId" is id, or null.
QWidget* findItem(const QWidget* dialog, int id);

bool IsItemChecked(const QWidget* dialog, int id);
// ids ends with 0.
void EnableItems(QWidget* dialog, const int* ids, bool enable);
void EnableItem(QWidget* dialog, int id, bool enable);
void ShowItem(QWidget* dialog, int id, bool show);
// 0 unchecked, 1 checked, 2 partially checked.
void SetItemCheck(QWidget* dialog, int id, int check);

// Case-insensitive prefix search over items 1..last, then item 0; -1 when no
// item starts with text.
int findComboPrefix(const QStringList& items, const QString& text);
// Selects the item findComboPrefix gives; -1 and no change when none.
int SelectComboString(QComboBox* combo, const QString& text);

// The focused widget is a text edit (line edit, text edits, a spin box's edit).
bool IsFocusInEdit();

// Ends the dialog with 2 when the point (client coordinates) lies outside
// its frame.
void CloseOnClickOutside(QDialog* dialog, const QPoint& clientPoint);

// Runs the dialog with exec(), the modal parent being the dialog meanwhile.
int RunModal(QDialog& dialog);
// The parent that message dialogs take: the innermost dialog run through
// RunModal, else the main window (null without one: a top-level box).
QWidget* GetModalParent();

namespace ui {
void setMainWindow(QWidget* window);
QWidget* mainWindow();
// The main window, the modal parent, the help handler and the file chooser
// back to their defaults (tests).
void resetUiState();
} // namespace ui
