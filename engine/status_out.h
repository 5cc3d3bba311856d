#pragma once
// The status outputs every device operation uses: the begin notice, the
// result line and the status line.

#include <string>

// The record sent with UM_RESULT_LINE (wParam points to it, lParam is the result).
struct ResultLineRecord {
    std::string title;   // untranslated; the receivers translate it
    std::string detail;
    int result = 0;
};

// UM_OPERATION_BEGIN to the main frame (it restarts the operation stopwatch).
void notifyOpStart();
// The end of one operation step.  Console: "%s %s %s" with the translated
// title, the detail and "ok"/"err", or the translated "Aborted" after an
// abort request or Ctrl+C; nothing reaches the gang server.  Window: the
// record to the main frame, then to the script output window.
void opResult(const std::string& title, int result, const std::string& detail = std::string());
// One status line: gang "log" message (untranslated), console line
// (translated when asked), window: a copy to the script output window.
void statusLine(const std::string& text, bool translateIt);
