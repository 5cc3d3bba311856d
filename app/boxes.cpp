/*
 * Runs each box in one of two ways, chosen by hidden(): as a modal dialog, or as printed or sent
 * lines with a ready answer. The run functions do the showing, while the hooks set by
 * installBoxHooks pack their arguments into a record and send its address through the bridge.
 * Records are only borrowed, and a null one is answered with 0.
 */
#include "app/boxes.h"

#include <QMessageBox>

#include "app/ui_bridge.h"
#include "common/hooks.h"
#include "common/named_pipe.h"
#include "common/run_mode.h"
#include "common/um_codes.h"
#include "engine/op_shared.h"
#include "ui/message_dlg.h"
#include "ui/ui_helpers.h"
#include "ui/zel_message_box.h"

namespace {

// Only bits 4 to 7 choose the icon, so button bits in the same flags do not disturb the result.
QMessageBox::Icon iconOf(unsigned flags)
{
    switch (flags & 0xF0) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// Read afresh by each box, but installBoxHooks reads it just once, so the run mode must be settled
// before that call.
bool hidden() { return g_consoleMode || isGangMode(); }

// One line of a hidden box: printed, or a "log" line under the gang server.
void hiddenLine(const std::string& line)
{
    if (isGangMode()) {
        // Without a pipe the line is dropped.
        if (g_pipe)
            g_pipe->sendLog(line);
    } else {
        hooks().conPrint(line);
    }
}

} // namespace

// The low four bits choose the buttons. For MB_YESNO under the gang server a question gives IDNO
// and a table IDYES; in console mode both give IDYES. Flags without a Yes button give IDOK.
int hiddenBoxAnswer(unsigned flags, bool question)
{
    switch (flags & 0xF) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return question && isGangMode() ? IDNO : IDYES;
    default:
        return IDOK;
    }
}

intptr_t runQuestionBox(const QuestionBoxRecord* record)
{
    if (!record)
        return 0;
    if (hidden()) {
        hiddenLine(record->caption + ": " + record->text);
        return hiddenBoxAnswer(record->flags, true);
    }
    // Only the button bits reach the box; the icon bits are masked off here.
    CZelMessageBox box(record->caption, record->text, static_cast<int>(record->flags & 0xF), GetModalParent());
    return RunModal(box);
}

intptr_t runTableBox(const TableBoxRecord* record)
{
    if (!record || !record->list)
        return 0;
    if (hidden()) {
        for (const std::string& line : drawListLines(record->title, *record->list))
            hiddenLine(line);
        return hiddenBoxAnswer(record->flags, false);
    }
    CZelMessageBox box(record->title, record->list, static_cast<int>(record->flags & 0xF), GetModalParent());
    return RunModal(box);
}

intptr_t runMessageBox(const MessageBoxRecord* record)
{
    if (!record)
        return 0;
    if (hidden()) {
        hiddenLine(record->text);
        // Unlike questions and tables, a hidden message has no button answer and gives 0.
        return 0;
    }
    CMessageDlg dialog(GetModalParent());
    return dialog.show(record->kind, record->mode, record->text);
}

void runPlainBox(const std::string& text, unsigned icon)
{
    if (hidden()) {
        hiddenLine(text);
        return;
    }
    QMessageBox box(iconOf(icon), QStringLiteral("Tavik Quillon"), QString::fromUtf8(text), QMessageBox::Ok,
                    GetModalParent());
    box.exec();
}

void installBoxHooks()
{
    if (hidden())
        return;
    // The record lives on this function's stack and travels as a bare address, so the receiver may
    // use it only until send returns. Without a bridge the text is dropped.
    hooks().showBox = [](const std::string& text, unsigned icon) {
        QuestionBoxRecord record{{}, text, MB_OK | icon};
        if (UiBridge* bridge = uiBridge())
            bridge->send(Receiver::App, BridgeMsg{APP_SHOW_BOX, reinterpret_cast<uintptr_t>(&record), 0, {}, 0});
    };
    hooks().showMessage = [](const std::string& title, const std::string& text, unsigned flags) -> int {
        QuestionBoxRecord record{title, text, flags};
        UiBridge* bridge = uiBridge();
        if (!bridge)
            return 0;
        // The frame's question box when it is there, else a plain box answering 0.
        if (bridge->hasReceiver(Receiver::Frame))
            return static_cast<int>(
                bridge->send(Receiver::Frame, BridgeMsg{UM_QUESTION_BOX, reinterpret_cast<uintptr_t>(&record), 0, {}, 0}));
        // The result of this send is ignored, so a caller that asked a question gets 0, which is
        // neither IDYES nor IDNO.
        bridge->send(Receiver::App, BridgeMsg{APP_SHOW_BOX, reinterpret_cast<uintptr_t>(&record), 0, {}, 0});
        return 0;
    };
}
