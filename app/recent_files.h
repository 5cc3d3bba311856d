#pragma once
// The recent-file list of the File menu, with the file format remembered
// for each path: stored as "path;N" under "zel\Recent File List" (File1..).

#include <map>
#include <string>
#include <vector>

class ISettingsBackend;

class RecentFileList {
public:
    static constexpr const char* kSection = "zel\\Recent File List";

    explicit RecentFileList(std::size_t size = 4) : m_size(size) {}

    void load(ISettingsBackend& backend);
    void save(ISettingsBackend& backend) const;

    // The path becomes the first entry; a duplicate is removed, the list
    // keeps at most size entries.
    void add(const std::string& path);
    void remove(std::size_t index);

    std::vector<std::string>& entries() { return m_entries; }
    const std::vector<std::string>& entries() const { return m_entries; }

private:
    std::size_t m_size;
    std::vector<std::string> m_entries;
};

// Every entry of exactly two ';' parts becomes its path; a number 0..5 in
// the second part is stored for that path.  Other entries stay as they are.
void splitRecentEntries(std::vector<std::string>& entries, std::map<std::string, int>& formats);
// Appends ";N" to every entry whose path has a format.
void appendRecentFormats(std::vector<std::string>& entries, const std::map<std::string, int>& formats);
