/*
 * Asks for a file path through the program's dialog, or through a replacement function if one is
 * set, which then gets the request unchanged and decides the result alone.
 */
#include "ui/file_chooser.h"

#include "ui/one_dialog.h"
#include "ui/ui_helpers.h"
#include "ui/ui_state.h"

namespace ui {

bool chooseFile(const FileRequest& request, std::string& path)
{
    if (uiState().fileChooser)
        return uiState().fileChooser(request, path);
    COneDialog dialog(request.open, request.defaultExt, request.filter,
                      request.parent ? request.parent : GetModalParent(), request.initialName);
    if (!request.title.empty())
        dialog.setWindowTitle(QString::fromStdString(request.title));
    // The caller's path stays as it was unless the dialog returns 1; an empty name after that
    // still counts as no choice.
    if (dialog.DoModal() != 1)
        return false;
    path = dialog.GetPathName();
    return !path.empty();
}

void setFileChooser(std::function<bool(const FileRequest& request, std::string& path)> chooser)
{
    uiState().fileChooser = std::move(chooser);
}

} // namespace ui
