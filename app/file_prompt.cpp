/*
 * Asks for a file name through an installed hook if there is one, else builds a toolkit request
 * and hands back the chooser's answer.
 */
#include "app/file_prompt.h"

#include "ui/file_chooser.h"

namespace {

FilePromptFn& promptHook()
{
    static FilePromptFn fn;
    return fn;
}

} // namespace

bool promptFileName(const FilePrompt& prompt, std::string& path)
{
    if (promptHook())
        return promptHook()(prompt, path);
    ui::FileRequest request;
    request.open = prompt.open;
    request.filter = prompt.filter;
    std::string ext = prompt.defaultExt;
    // "*.hex" becomes "hex"; an empty extension stays empty.
    while (!ext.empty() && (ext[0] == '*' || ext[0] == '.'))
        ext.erase(0, 1);
    request.defaultExt = ext;
    request.initialName = prompt.initialName;
    request.parent = prompt.parent;
    return ui::chooseFile(request, path);
}

void setFilePromptHook(FilePromptFn fn) { promptHook() = std::move(fn); }
