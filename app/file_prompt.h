#pragma once
// The file dialogs of the document: one hook, so that tests can answer them.
// The default is a plain, non-native QFileDialog.

#include <functional>
#include <string>

class QWidget;

struct FilePrompt {
    bool open = true;
    std::string filter;        // "Text (*.x)|*.x|All files(*.*)|*.*||"
    std::string defaultExt;    // without the dot
    std::string initialName;
    QWidget* parent = nullptr;
};

using FilePromptFn = std::function<bool(const FilePrompt& prompt, std::string& path)>;

// Asks through the installed hook; true with the chosen path.
bool promptFileName(const FilePrompt& prompt, std::string& path);
void setFilePromptHook(FilePromptFn fn);  // null: the QFileDialog again

// "A (*.a)|*.a|All (*.*)|*.*||" -> "A (*.a);;All (*.*)": every description
// with its own pattern list.
std::string convertFilter(const std::string& filter);
