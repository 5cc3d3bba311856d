#pragma once
// The recently selected devices: the chip-text lines of up to ten devices,
// most recent first, kept in the settings values "chipLst_0" .. "chipLst_9".

#include <string>
#include <vector>

#include "common/options.h"

struct RecentMenuItem {
    int id = 0;
    std::string text;
};

constexpr int kRecentChipFirstId = 1064;
constexpr std::size_t kRecentChipMax = 10;

class CRecentChipList : public IRecentDeviceList {
public:
    void load(ISettingsBackend& backend) override;
    void save(ISettingsBackend& backend) override;

    // The device index of menu command id (text gets the entry), or -1.
    int chipByCommand(int id, std::string& text) const;
    // Items for the entries the library knows; the others keep their ids.
    std::vector<RecentMenuItem> appendToMenu() const;
    // The current device's line first, the list cut to ten entries.
    void addCurrent();

    std::vector<std::string> entries;
};

CRecentChipList& recentChipList();

// What COptions forwards to the recent list.
std::vector<RecentMenuItem> fillRecentChipMenu();
int recentChipIndex(int id, std::string& text);
void rememberCurrentChip();
