#pragma once
// An operation run behind a modal dialog (the internal programmer test):
// the dialog ends itself with the operation's result.

#include <functional>

class QDialog;

// Stores fn in the operation thread's int slot and runs the dialog through
// RunModal; the operation's end is queued to the dialog as UM_OPERATION_DONE:
// a ThreadDlg gets onOperationDone(result), any other dialog ends with it.  Returns the dialog's result, or -1 when no operation
// thread runs.
int RunOperationModal(QDialog* dialog, std::function<int()> fn);
