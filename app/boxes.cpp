#include "app/boxes.h"

#include <QMessageBox>

#include "app/ui_bridge.h"
#include "common/hooks.h"
#include "common/named_pipe.h"
#include "common/run_mode.h"
#include "common/um_codes.h"
#include "engine/op_shared.h"

namespace {

QMessageBox::StandardButtons buttonsOf(unsigned flags)
{
    switch (flags & 0xF) {
    case MB_OKCANCEL:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNOCANCEL:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO:
        return QMessageBox::Yes | QMessageBox::No;
    default:
        return QMessageBox::Ok;
    }
}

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

int answerOf(int button)
{
    switch (button) {
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Cancel:
        return IDCANCEL;
    default:
        return IDOK;
    }
}

bool hidden() { return g_consoleMode || isGangMode(); }

// One line of a hidden box: printed, or a "log" line under the gang server.
void hiddenLine(const std::string& line)
{
    if (isGangMode()) {
        if (g_pipe)
            g_pipe->sendLog(line);
    } else {
        hooks().conPrint(line);
    }
}

int execBox(const std::string& caption, const std::string& text, unsigned flags, QWidget* parent)
{
    QMessageBox box(iconOf(flags), QString::fromStdString(caption.empty() ? std::string("Tavik Quillon") : caption),
                    QString::fromStdString(text), buttonsOf(flags), parent);
    return answerOf(box.exec());
}

} // namespace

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

intptr_t runQuestionBox(const QuestionBoxRecord* record, QWidget* parent)
{
    if (!record)
        return 0;
    if (hidden()) {
        hiddenLine(record->caption + ": " + record->text);
        return hiddenBoxAnswer(record->flags, true);
    }
    return execBox(record->caption, record->text, record->flags, parent);
}

intptr_t runTableBox(const TableBoxRecord* record, QWidget* parent)
{
    if (!record || !record->list)
        return 0;
    const std::vector<std::string> lines = drawListLines(record->title, *record->list);
    if (hidden()) {
        for (const std::string& line : lines)
            hiddenLine(line);
        return hiddenBoxAnswer(record->flags, false);
    }
    std::string text;
    for (std::size_t i = record->title.empty() ? 0 : 1; i < lines.size(); ++i)
        text += lines[i] + "\n";
    return execBox(record->title, text, record->flags, parent);
}

intptr_t runMessageBox(const MessageBoxRecord* record, QWidget* parent)
{
    if (!record)
        return 0;
    if (hidden()) {
        hiddenLine(record->text);
        return 0;
    }
    return execBox({}, record->text, static_cast<unsigned>(MB_OK) | MB_ICONINFORMATION, parent);
}

void runPlainBox(const std::string& text, unsigned icon, QWidget* parent)
{
    if (hidden()) {
        hiddenLine(text);
        return;
    }
    execBox({}, text, MB_OK | icon, parent);
}

void installBoxHooks()
{
    if (hidden())
        return;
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
        bridge->send(Receiver::App, BridgeMsg{APP_SHOW_BOX, reinterpret_cast<uintptr_t>(&record), 0, {}, 0});
        return 0;
    };
}
