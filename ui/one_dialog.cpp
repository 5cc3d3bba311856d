/*
 * Turns a '|'-separated filter text into Qt name filters and runs a QFileDialog set up with them.
 * The text is cut into parts, the parts are paired, and the pairs are formatted for Qt. The
 * constructor keeps the formatted strings and the bare descriptions in the same order, so that the
 * chosen filter can be found again as a 1-based index. The path and the index reflect the user's
 * choice only after DoModal has run.
 */
#include "ui/one_dialog.h"

#include "ui/ui_helpers.h"

namespace ui {

namespace {
// Doubled bars give an empty part but a closing bar adds none: "a|b||" becomes "a", "b" and "".
std::vector<std::string> splitBars(const std::string& text)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == '|') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}
} // namespace

std::vector<FileFilter> convertFilter(const std::string& filter)
{
    std::vector<FileFilter> out;
    const std::vector<std::string> parts = splitBars(filter);
    // A description without a partner is dropped: with the three parts of "a|b||" the loop ends at
    // i = 2.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty())
            break;
        FileFilter f;
        f.description = QString::fromStdString(parts[i]);
        for (const QString& p : QString::fromStdString(parts[i + 1]).split(';', Qt::SkipEmptyParts)) {
            const QString pattern = p.trimmed();
            if (!pattern.isEmpty())
                f.patterns << (pattern == "*.*" ? QString("*") : pattern);
        }
        // Patterns made only of blanks and semicolons count as all files.
        if (f.patterns.isEmpty())
            f.patterns << "*";
        out.push_back(f);
    }
    return out;
}

QStringList qtNameFilters(const std::vector<FileFilter>& filters)
{
    QStringList out;
    for (const FileFilter& f : filters)
        out << f.description + " (" + f.patterns.join(' ') + ")";
    return out;
}

} // namespace ui

COneDialog::COneDialog(bool open, const std::string& defaultExt, const std::string& filter, QWidget* parent,
                       const std::string& initialName)
    : QFileDialog(parent ? parent : ui::mainWindow())
{
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::HideNameFilterDetails, true);
    setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    QString ext = QString::fromStdString(defaultExt);
    // Callers may pass "txt", ".txt" or "*.txt"; a lone "*" ends up empty and sets no suffix.
    while (ext.startsWith('*') || ext.startsWith('.'))
        ext.remove(0, 1);
    if (!ext.isEmpty())
        setDefaultSuffix(ext);
    const std::vector<ui::FileFilter> filters = ui::convertFilter(filter);
    m_filters = ui::qtNameFilters(filters);
    for (const ui::FileFilter& f : filters)
        m_shown << f.description.trimmed();
    if (!m_filters.isEmpty()) {
        setNameFilters(m_filters);
        selectNameFilter(m_filters.front());
    }
    if (!initialName.empty())
        selectFile(QString::fromStdString(initialName));
}

int COneDialog::DoModal() { return exec() == QDialog::Accepted ? 1 : 2; }

std::string COneDialog::GetPathName() const
{
    const QStringList files = selectedFiles();
    return files.isEmpty() ? std::string() : files.front().toStdString();
}

int COneDialog::selectedFilterIndex() const
{
    // With the details hidden Qt answers the shown description.
    const QString selected = selectedNameFilter();
    int at = static_cast<int>(m_filters.indexOf(selected));
    // If two filters share a description, this finds the first of them.
    if (at < 0)
        at = static_cast<int>(m_shown.indexOf(selected));
    return at < 0 ? 0 : at + 1;
}
