#pragma once
// The toolkit's process-wide state, one object with a reset for tests.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

namespace ui {

struct FileRequest;
using FileChooserFn = std::function<bool(const FileRequest& request, std::string& path)>;

struct UiState {
    QPointer<QWidget> mainWindow;
    QPointer<QWidget> modalParent;
    FileChooserFn fileChooser;  // null: the file dialog
};

UiState& uiState();

} // namespace ui
