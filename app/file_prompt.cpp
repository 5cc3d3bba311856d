#include "app/file_prompt.h"

#include <QFileDialog>

#include <vector>

namespace {

FilePromptFn& promptHook()
{
    static FilePromptFn fn;
    return fn;
}

bool dialogPrompt(const FilePrompt& prompt, std::string& path)
{
    QFileDialog dialog(prompt.parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(prompt.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(prompt.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilter(QString::fromStdString(convertFilter(prompt.filter)));
    std::string ext = prompt.defaultExt;
    while (!ext.empty() && (ext[0] == '*' || ext[0] == '.'))
        ext.erase(0, 1);
    if (!ext.empty())
        dialog.setDefaultSuffix(QString::fromStdString(ext));
    if (!prompt.initialName.empty())
        dialog.selectFile(QString::fromStdString(prompt.initialName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    path = dialog.selectedFiles().front().toStdString();
    return true;
}

} // namespace

bool promptFileName(const FilePrompt& prompt, std::string& path)
{
    if (promptHook())
        return promptHook()(prompt, path);
    return dialogPrompt(prompt, path);
}

void setFilePromptHook(FilePromptFn fn) { promptHook() = std::move(fn); }

std::string convertFilter(const std::string& filter)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : filter) {
        if (c == '|') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    std::string out;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty())
            break;
        std::string description = parts[i];
        // The description's own "(...)" would give Qt a second pattern list.
        if (std::size_t open = description.rfind('('); open != std::string::npos && description.back() == ')')
            description.erase(open);
        while (!description.empty() && description.back() == ' ')
            description.pop_back();
        std::string patterns = parts[i + 1];
        for (char& c : patterns)
            if (c == ';')
                c = ' ';
        if (!out.empty())
            out += ";;";
        out += description + " (" + patterns + ")";
    }
    return out;
}
