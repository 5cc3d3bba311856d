#pragma once
// The file dialogs of the document: one hook, so that tests can answer them.
// The default is the toolkit's file chooser (a COneDialog).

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
void setFilePromptHook(FilePromptFn fn);  // null: the file chooser again
