#pragma once
// The editor's menus as a model tree; the widget builds QMenus from it.

#include <memory>
#include <string>
#include <vector>

class HexEditorCore;
class CPtrMenu;

struct CPtrMenuItem {
    int id = 0;  // 0 for a separator or a popup
    std::string text;
    bool separator = false;
    bool checked = false;
    bool enabled = true;
    std::unique_ptr<CPtrMenu> popup;
};

// A menu that owns its popups.
class CPtrMenu {
public:
    void appendItem(int id, const std::string& text, bool checked = false, bool enabled = true);
    void appendSeparator();
    CPtrMenu& appendPopup(const std::string& text);

    int helpId = 0;
    std::vector<CPtrMenuItem> items;
};

void appendBlockMenu(const HexEditorCore& editor, CPtrMenu& menu, bool mainMenu);
void appendToolsMenu(const HexEditorCore& editor, CPtrMenu& menu);
void appendFormatMenu(const HexEditorCore& editor, CPtrMenu& menu);
