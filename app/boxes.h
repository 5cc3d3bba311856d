#pragma once
// The boxes shown on behalf of other threads, on the UI thread.  In window
// mode questions and tables are CZelMessageBox, messages CMessageDlg and the
// plain box a QMessageBox, each with GetModalParent() as its parent.  In
// console and gang mode no box ever runs a modal loop (an
// invisible box on the offscreen platform would never return): console
// prints the box, gang sends its lines as "log" status lines, and the box
// answers with its first button, except that a gang question with a No
// button answers No.

#include <cstdint>
#include <string>

struct MessageBoxRecord;
struct QuestionBoxRecord;
struct TableBoxRecord;

intptr_t runQuestionBox(const QuestionBoxRecord* record);
intptr_t runTableBox(const TableBoxRecord* record);
// A null record gives 0.
intptr_t runMessageBox(const MessageBoxRecord* record);
// The plain box of the message helpers, titled with the program's name (icon: MB_ICON* or 0).
void runPlainBox(const std::string& text, unsigned icon);

// The answer a hidden-mode box gives for its message-box flags.
int hiddenBoxAnswer(unsigned flags, bool question);

// Installs showBox and showMessage for window mode: through the bridge to
// the UI thread (hidden modes keep the console and gang defaults).
void installBoxHooks();
