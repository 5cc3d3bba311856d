/*
 * Keeps the chip lines of the recently selected devices and ties them to menu command ids. The
 * lines come from the settings, and each newly remembered device moves to the front. An entry's
 * position gives its command id, so an id holds only until the list is reordered. The free
 * functions at the end all work on the one list in the devdb context.
 */
#include "devdb/recent_chips.h"

#include <algorithm>
#include <cstdio>

#include "devdb/chip_text.h"
#include "devdb/dev_library.h"
#include "devdb/devdb_context.h"
#include "platform/settings_backend.h"

namespace {

std::string valueName(std::size_t i)
{
    char name[32];
    std::snprintf(name, sizeof name, "chipLst_%d", static_cast<int>(i));
    return name;
}

} // namespace

void CRecentChipList::load(ISettingsBackend& backend)
{
    // Appends to entries, so the list should be empty beforehand. An absent value is skipped and
    // the later ones move up.
    for (std::size_t i = 0; i < kRecentChipMax; ++i)
        if (std::optional<std::string> value = readSetting(backend, "", valueName(i), kShortSettingReadCap))
            entries.push_back(*value);
}

void CRecentChipList::save(ISettingsBackend& backend)
{
    const std::size_t n = std::min(entries.size(), kRecentChipMax);
    for (std::size_t i = 0; i < n; ++i)
        backend.write("", valueName(i), entries[i]);
}

int CRecentChipList::chipByCommand(int id, std::string& text) const
{
    // Id 1064 gives entry 0 and 1066 entry 2. A valid id fills text even if the device lookup then
    // fails.
    const long i = static_cast<long>(id) - kRecentChipFirstId;
    if (i < 0 || i >= static_cast<long>(entries.size()))
        return -1;
    text = entries[static_cast<std::size_t>(i)];
    return findDevice(text.c_str());
}

std::vector<RecentMenuItem> CRecentChipList::appendToMenu() const
{
    std::vector<RecentMenuItem> items;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (findDevice(entries[i].c_str()) >= 0)
            items.push_back(RecentMenuItem{kRecentChipFirstId + static_cast<int>(i), entries[i]});
    return items;
}

void CRecentChipList::addCurrent()
{
    const std::string line = chipText(true);
    // Removing an equal line first moves a repeated device to the front instead of listing it
    // twice.
    entries.erase(std::remove(entries.begin(), entries.end(), line), entries.end());
    entries.insert(entries.begin(), line);
    // More entries would reach the command ids after the recent-chip range.
    if (entries.size() > kRecentChipMax)
        entries.resize(kRecentChipMax);
}

CRecentChipList& recentChipList() { return devdbCtx().recent; }

std::vector<RecentMenuItem> fillRecentChipMenu() { return recentChipList().appendToMenu(); }

int recentChipIndex(int id, std::string& text) { return recentChipList().chipByCommand(id, text); }

void rememberCurrentChip() { recentChipList().addCurrent(); }
