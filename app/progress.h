#pragma once
// Progress of the running device operation: ReportProgress (every step),
// BeginProgress (opens the progress dialog in window mode), and the dialog
// itself on the UI thread.
//
// Every BeginProgress starts a progress generation, and the end of the
// operation's scope (UM_PROGRESS_SHOW 0 posted) ends it.  A step aborts only
// when this generation's dialog was registered and is gone again, so a
// late open or close of an earlier operation's dialog never aborts a later
// operation, and a step without any dialog (a script, autoprogramming) goes on.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class CProgressDlg;
struct BridgeMsg;

class ProgressState {
public:
    // A new generation for an operation that opens its dialog.
    uint64_t beginGeneration();
    // The operation's scope ended.
    void endGeneration();

    // Registers an open dialog of generation gen; false (nothing stored)
    // when one is registered already.
    bool registerDialog(CProgressDlg* dialog, uint64_t gen);
    // Forgets the dialog when it is the registered one.
    void unregisterDialog(CProgressDlg* dialog);
    // The SHOW request of gen was handled (opened or ignored).
    void markHandled(uint64_t gen);
    CProgressDlg* dialog() const;

    // Waits until the SHOW of gen was handled or stop() is true.
    void waitHandled(uint64_t gen, const std::function<bool()>& stop);
    // -1 when this generation's dialog was registered and is gone.
    int dialogGone() const;

    void reset();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    CProgressDlg* m_dialog = nullptr;
    uint64_t m_dialogGen = 0;
    uint64_t m_currentGen = 0;
    bool m_active = false;      // the current generation's scope runs
    bool m_registered = false;  // the current generation's dialog was registered
    uint64_t m_handledGen = 0;
};

ProgressState& progressState();

// 0 go on, -1 abort.
int ReportProgress(int percent);
// caption and title are copied; a null title means the device's name.
void BeginProgress(const char* caption, bool noCancel, const char* title);

// The frame's handlers of UM_PROGRESS_SHOW, _POS, _CAPTION and _TITLE.
// SHOW 1 runs a CProgressDlg (parent GetModalParent()) through RunModal,
// nested in the handler; SHOW 0 ends it with 1.
void handleProgressMessage(const BridgeMsg& msg);

// Installs ReportProgress in the common hooks.
void installProgressHooks();
