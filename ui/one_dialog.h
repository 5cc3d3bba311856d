#pragma once
// The program's file dialog: a non-native QFileDialog whose filter is one
// '|'-separated text ("desc|pat;pat|...||").

#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace ui {

struct FileFilter {
    QString description;   // shown as it is
    QStringList patterns;  // "*.*" becomes "*"
};

// Pairs of description and patterns up to the first empty description.
std::vector<FileFilter> convertFilter(const std::string& filter);
// Qt's "description (pat pat)"; the dialog hides the part in parentheses.
QStringList qtNameFilters(const std::vector<FileFilter>& filters);

} // namespace ui

class COneDialog : public QFileDialog {
    Q_OBJECT
public:
    // defaultExt without the dot; parent null: the main window.
    COneDialog(bool open, const std::string& defaultExt, const std::string& filter, QWidget* parent = nullptr,
               const std::string& initialName = {});

    // 1 for OK, 2 for Cancel.
    int DoModal();
    std::string GetPathName() const;
    // 1-based; 0 when the dialog has no filters.
    int selectedFilterIndex() const;

private:
    QStringList m_filters;  // as given to Qt
    QStringList m_shown;    // as Qt shows them
};
