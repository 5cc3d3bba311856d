#pragma once
// The program's one file chooser, for every folder that may use ui/.

#include <functional>
#include <string>

class QWidget;

namespace ui {

struct FileRequest {
    bool open = true;
    std::string defaultExt;   // without the dot
    std::string filter;       // "desc|pat;pat|...||"
    std::string initialName;
    std::string title;        // empty: the dialog's own
    QWidget* parent = nullptr;  // null: GetModalParent()
};

// Runs a COneDialog (or the chooser set for tests); true with the path.
bool chooseFile(const FileRequest& request, std::string& path);
// Replaces the dialog (tests); null restores it.
void setFileChooser(std::function<bool(const FileRequest& request, std::string& path)> chooser);

} // namespace ui
