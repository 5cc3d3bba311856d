#pragma once
// The texts of the status-bar panes and of the log bar's lines.

#include <ctime>
#include <string>

// Pane 0: a text that begins with "Page" (the print preview's page counter)
// gets "Page" replaced by its Russian word in Russian and is shown as it is
// otherwise; every other text is translated.
std::string messagePaneText(const std::string& text, bool russian);
// Pane 1: the autoprogramming pass counter.
std::string counterPaneText(int count);

// What the link pane needs to know of the link.
struct LinkPaneInput {
    bool isCom = false;
    int linkState = 0;        // 0 answered or opened, 1 open failed, 2 no version answer
    std::string banner;       // the version record's banner; empty: not identified
    unsigned serial = 0;
};
// Pane 2.  A programmer counts as identified when its banner is not empty.
std::string linkPaneText(const LinkPaneInput& link);
// Pane 4: " %d " on a COM port, else empty.
std::string baudPaneText(bool isCom, int baud);

// The log line "%s [%1.2f]   %s  : %s": the local time, the stopwatch
// seconds, the translated text (plus " " and extra when given), "err" or "ok".
std::string logLineText(const std::tm& localTime, double seconds, const std::string& text, bool failed,
                        const std::string* extra);

// The window title: the document title, " [bin]" or " [hex]" for the format
// codes 0 and 1, and " - Tavik Quillon".
std::string frameTitle(const std::string& docTitle, unsigned formatCode);
