#pragma once
// What the engine calls above itself: the progress dialog, the editors, the
// script window, the operation thread, the file chooser and the dialogs.
// Each has a default that works without a user interface; the application
// and the editors install theirs at start-up, tests install recording ones.

#include <cstdint>
#include <functional>
#include <string>

class IDialogRunner;

// How an editor shows addresses and cells.
struct EditorViewFormat {
    std::string addressFormat = "%06lX";  // applied to one unsigned long
    int radix = 2;                        // 0 decimal, 1 octal, 2 hexadecimal
    bool word = false;                    // 16-bit cells
};

// An open-file question: the default extension and the filter text.
struct FileChoice {
    std::string extension;
    std::string filter;
};

struct EngineHooks {
    // Opens the progress dialog (window mode only).
    std::function<void(const char* caption, bool noCancel, const char* title)> BeginProgress;
    // Sets or clears the frozen mark of both buffer editors.
    std::function<void(bool frozen)> setEditorsFrozen;
    // A script is running (its window shows the progress instead).
    std::function<bool()> isScriptRunning;
    // The script output window: whether it exists, and a send to it.
    std::function<bool()> hasScriptWindow;
    std::function<intptr_t(unsigned code, uintptr_t wParam, intptr_t lParam)> sendScriptWindow;
    // Runs an operation on the operation thread (the default runs it now).
    std::function<void(std::function<void()> operation)> PostOperation;
    // An open-file dialog: true with the chosen path.
    std::function<bool(const FileChoice& choice, std::string& path)> chooseFile;
    // The operation dialogs; null answers every dialog with Cancel.
    IDialogRunner* dialogRunner = nullptr;
};

EngineHooks& engineHooks();
void resetEngineHooks();

// A copy of the address format, radix and cell width of the main (false)
// or EEPROM (true) editor; the editors publish theirs from the UI thread.
EditorViewFormat editorViewFormat(bool eeprom);
void setEditorViewFormat(bool eeprom, const EditorViewFormat& format);

// The editors' frozen mark as the default setEditorsFrozen keeps it.
bool editorsFrozen();

// Installs the engine into the lower layers: the status line, the buffers'
// request, table box and configuration, PLD and PLM hooks, the chip
// selection's PLM set-up, the link's progress close, and the file helpers'
// begin and result notices.
void installEngineHooks();
