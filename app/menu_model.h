#pragma once
// The run-time menu as plain data: popups, items, separators and the places
// the editors and the recent-file list fill when a popup opens.  The bar of
// Qt actions is made from it (app/menu_bar.h).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct MenuNode {
    enum Kind { Item, Separator, Popup, Slot };
    // The parts filled at run time.
    enum SlotKind { SlotRecentFiles = 1, SlotTools, SlotFormat, SlotBlock };

    Kind kind = Item;
    std::string text;  // translated
    int id = 0;        // command id; the slot kind of a Slot; a Popup's help context
    std::vector<MenuNode> children;

    static MenuNode item(std::string text, int id) { return {Item, std::move(text), id, {}}; }
    static MenuNode separator() { return {Separator, {}, 0, {}}; }
    static MenuNode slot(SlotKind kind) { return {Slot, {}, kind, {}}; }
    bool operator==(const MenuNode&) const = default;
};

// What the menu depends on.
struct MenuState {
    int devClass = 0;
    uint32_t encUnits = 0;
    bool isBootloader = false;
    bool hasAdditionalArea = false;
    bool hasConfig = false;
    bool separateEepromLoad = false;
    // The command applies to the current device (presence of the marked items).
    std::function<bool(int id)> cmdEnabled;
};

// The state of the current device and settings, through the session.
MenuState currentMenuState();
// The whole bar: the popups in order, "&Device" as a plain item.
std::vector<MenuNode> buildMenuModel(const MenuState& state);

// A command's tool tip from its menu text: "&" removed, cut at the tab.
std::string commandTip(const std::string& menuText);
// The translated menu text of a command of the bar, or "" (searches the model).
std::string menuTextOf(const std::vector<MenuNode>& model, int id);
