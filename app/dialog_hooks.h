#pragma once
// The dialogs that other parts of the program build, reached through named
// hooks.  A hook that is not installed traces "dialog hook <name> missing"
// and does nothing; the steps around each dialog are the document's.

#include <functional>
#include <string>

class QDialog;
class QWidget;
class COptions;
class IDataExch;

struct DialogHooks {
    // The options dialog loaded from the store; true after OK, with its
    // values stored into the store and its two style sets copied back.
    std::function<bool(QWidget* parent, COptions& store)> optionsDialog;
    // The chip selection; true after OK (the chosen device is current).
    std::function<bool(QWidget* parent)> chipDialog;
    // The programming parameters of a device; true after OK.
    std::function<bool(QWidget* parent, const std::string& deviceName)> paramsDialog;
    std::function<void(QWidget* parent)> autoprogDialog;
    std::function<void(QWidget* parent)> autoprogAdvDialog;
    // The device selection saved around the advanced autoprogramming dialog.
    std::function<void()> optionSnapshotSave;
    std::function<void()> optionSnapshotRestore;
    // The script window for a script file, run modally.
    std::function<void(QWidget* parent, const std::string& path)> scriptWindow;
    // The internal programmer test's dialog (ended by UM_OPERATION_DONE).
    std::function<QDialog*(QWidget* parent)> abortDialog;
    // The about box with the information text and the link list.
    std::function<void(QWidget* parent, const std::string& text, const std::string& links)> aboutBox;
};

DialogHooks& dialogHooks();
void resetDialogHooks();
// The trace of a dialog whose hook is not installed.
void traceMissingDialog(const char* name);
