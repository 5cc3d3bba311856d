/*
 * Keeps the recent paths, newest first, and converts between the stored "path;N" form and a bare
 * path with its format in a map. Entries need splitting after load() and before add(), because
 * add() finds duplicates by exact text and would treat "a.hex;2" and "a.hex" as different.
 * Appending the formats again before save() restores the stored form.
 */
#include "app/recent_files.h"

#include <algorithm>

#include "common/strings.h"
#include "platform/settings_backend.h"

void RecentFileList::load(ISettingsBackend& backend)
{
    m_entries.clear();
    for (std::size_t i = 0; i < m_size; ++i) {
        std::optional<std::string> value = backend.read(kSection, "File" + std::to_string(i + 1));
        // Gaps close up: with only File1 and File3 set, the list holds two entries.
        if (value && !value->empty())
            m_entries.push_back(*value);
    }
}

void RecentFileList::save(ISettingsBackend& backend) const
{
    // Clears the section first, or values numbered beyond the current count would remain and be
    // loaded again.
    backend.removeTree(kSection);
    for (std::size_t i = 0; i < m_entries.size() && i < m_size; ++i)
        if (!m_entries[i].empty())
            backend.write(kSection, "File" + std::to_string(i + 1), m_entries[i]);
}

void RecentFileList::add(const std::string& path)
{
    if (path.empty())
        return;
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), path), m_entries.end());
    m_entries.insert(m_entries.begin(), path);
    if (m_entries.size() > m_size)
        m_entries.resize(m_size);
}

void RecentFileList::remove(std::size_t index)
{
    if (index < m_entries.size())
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
}

void splitRecentEntries(std::vector<std::string>& entries, std::map<std::string, int>& formats)
{
    for (std::string& entry : entries) {
        if (entry.empty())
            continue;
        const std::size_t first = entry.find(';');
        if (first == std::string::npos || entry.find(';', first + 1) != std::string::npos)
            continue;  // one part, or more than two: kept as it is
        const std::string path = entry.substr(0, first);
        const std::string number = entry.substr(first + 1);
        const int format = parseInt(number.c_str());
        // The suffix is cut off even when the number is out of range: "a.hex;2" stores 2 and
        // "a.hex;9" stores nothing, yet both become "a.hex".
        if (format >= 0 && format <= 5)
            formats[path] = format;
        entry = path;
    }
}

void appendRecentFormats(std::vector<std::string>& entries, const std::map<std::string, int>& formats)
{
    for (std::string& entry : entries) {
        if (entry.empty())
            continue;
        auto it = formats.find(entry);
        if (it != formats.end())
            entry += ";" + std::to_string(it->second);
    }
}
