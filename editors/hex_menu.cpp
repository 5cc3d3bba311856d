/*
 * Builds the hex editor's menus as a tree of owned items and decides which commands are enabled or
 * ticked. buildContextMenu puts the tree together from the append functions, and appendBlockMenu
 * asks queryBlockCommand for the state of each entry as it adds it. Those states are a snapshot,
 * so a menu has to be built again once the block, the options or the device change.
 */
#include "editors/hex_menu.h"

#include "buffers/device_context.h"
#include "common/lang.h"
#include "common/settings_vars.h"
#include "editors/hex_commands.h"
#include "editors/hex_core.h"

namespace {
// Device classes 0 to 7 count as memory here; this one test gates the PROM, Format and address
// entries.
bool memoryDevice() { return devCtx().devClass < 8; }
} // namespace

void CPtrMenu::appendItem(int id, const std::string& text, bool checked, bool enabled)
{
    CPtrMenuItem item;
    item.id = id;
    item.text = text;
    item.checked = checked;
    item.enabled = enabled;
    items.push_back(std::move(item));
}

void CPtrMenu::appendSeparator()
{
    CPtrMenuItem item;
    item.separator = true;
    items.push_back(std::move(item));
}

// The returned reference stays valid while more items are added to this menu: the vector may move
// its items, but the popup itself sits on the heap behind a unique_ptr.
CPtrMenu& CPtrMenu::appendPopup(const std::string& text)
{
    CPtrMenuItem item;
    item.text = text;
    item.popup = std::make_unique<CPtrMenu>();
    items.push_back(std::move(item));
    return *items.back().popup;
}

// With mainMenu set, the full list is shown and unsuitable entries are greyed out. In the context
// menu a non-memory device gets just the fill and invert entries.
void appendBlockMenu(const HexEditorCore& editor, CPtrMenu& menu, bool mainMenu)
{
    auto add = [&](int id, const char* text) {
        CommandState st = editor.queryBlockCommand(id, false);
        menu.appendItem(id, translate(text), st.checked, st.enabled);
    };
    bool memory = memoryDevice();
    if (mainMenu)
        add(ID_SELECT_BLOCK, "Select block\tAlt B");
    if (memory || mainMenu) {
        add(ID_BLOCK_READ, "Read from PROM");
        add(ID_BLOCK_COMPARE, "Compare with PROM");
        add(ID_BLOCK_PROGRAM, "Programm");
        add(ID_BLOCK_DATA_FIT, "Test on write possibility");
    }
    add(ID_FILL_BLOCK, "Fill block");
    add(ID_INVERT_BLOCK, "Invert data");
    if (memory || mainMenu) {
        add(ID_BLOCK_SUM, "Calculate check summ");
        add(ID_BLOCK_CRC, "Calculate crc32");
        add(ID_BLOCK_LOAD, "Load from file");
        add(ID_BLOCK_SAVE, "Save to file");
    }
    if (mainMenu) {
        menu.appendSeparator();
        add(ID_PERSISTENT_BLOCK, "Persistent block");
        add(ID_NO_MOUSE_SEL, "Don't mark a block by mouse");
    }
}

void appendToolsMenu(const HexEditorCore&, CPtrMenu& menu)
{
    CPtrMenu& tools = menu.appendPopup(translate("Tools"));
    tools.appendItem(ID_INVERSE_DATA, translate("Inverse data\tAlt F2"));
    tools.appendItem(ID_INVERSE_LINE, translate("Inverse line\tAlt F3"));
    if (memoryDevice())
        tools.appendItem(ID_INVERSE_ADDRESSES, translate("Inverse addresses\tAlt F6"));
    tools.appendItem(ID_FILL_LINE_TO_END, translate("Fill line to end\tAlt F7"));
    tools.appendItem(ID_FILL_TO_END, translate("Fill to end\tAlt F8"));
    tools.appendItem(ID_BUFFER_SUM, translate("Calculate buffer check summ\tAlt F9"));
    tools.appendItem(ID_BUFFER_CRC, translate("Calculate crc32\tAlt F11"));
}

void appendFormatMenu(const HexEditorCore& editor, CPtrMenu& menu)
{
    if (!memoryDevice())
        return;
    // The ticks must agree with queryBlockCommand, which uses the same codes: radix 0 is decimal,
    // 1 octal and 2 hexadecimal.
    CPtrMenu& format = menu.appendPopup(translate("Format"));
    int w = editor.getBytesPerCell();
    int r = editor.getRadix();
    format.appendItem(ID_BYTE, translate("Byte"), w == 1);
    format.appendItem(ID_SHORT, translate("Short"), w == 2);
    format.appendItem(ID_LONG, translate("Long"), w == 4);
    format.appendSeparator();
    format.appendItem(ID_OCTAL, translate("Octal"), r == 1);
    format.appendItem(ID_DEC, translate("Dec"), r == 0);
    format.appendItem(ID_HEX, translate("Hex"), r == 2);
}

std::unique_ptr<CPtrMenu> HexEditorCore::buildContextMenu(bool clipboardBlock)
{
    auto menu = std::make_unique<CPtrMenu>();
    menu->helpId = ID_COPY;
    menu->appendItem(ID_SELECT_BLOCK, translate("Select block\tAlt B"));
    menu->appendSeparator();
    bool block = hasBlock();
    if (block)
        menu->appendItem(ID_COPY, translate("Copy\tCtrl Ins"));
    if (clipboardBlock)
        menu->appendItem(ID_PASTE, translate("Paste\tShift Ins"));
    // Skipped when neither Copy nor Paste was added, since the separator above would then be
    // followed directly by a second one.
    if (block || clipboardBlock)
        menu->appendSeparator();
    appendToolsMenu(*this, *menu);
    appendFormatMenu(*this, *menu);
    if (blockStart >= 0 && blockEnd >= 0)
        appendBlockMenu(*this, menu->appendPopup(translate("Block")), false);
    return menu;
}

// The first value returned is the enabled state and the second the tick. clipboardBlock affects
// ID_PASTE alone, which is why appendBlockMenu can pass false.
CommandState HexEditorCore::queryBlockCommand(int id, bool clipboardBlock) const
{
    bool memory = memoryDevice();
    bool block = hasBlock();
    switch (id) {
    case ID_SELECT_BLOCK: return {true, false};
    case ID_PERSISTENT_BLOCK: return {true, optPersistentBlock != 0};
    case ID_NO_MOUSE_SEL: return {true, DontUseMouseSel != 0};
    case ID_COPY: return {block, false};
    case ID_PASTE: return {clipboardBlock, false};
    case ID_BYTE: return {true, bytesPerCell == 1};
    case ID_SHORT: return {true, bytesPerCell == 2};
    case ID_LONG: return {true, bytesPerCell == 4};
    case ID_OCTAL: return {true, radix == 1};
    case ID_DEC: return {true, radix == 0};
    case ID_HEX: return {true, radix == 2};
    case ID_FILL_BLOCK:
    case ID_INVERT_BLOCK:
        return {block, false};
    // These need a memory device as well as a block, so the main menu shows them disabled on other
    // devices even when a block is marked.
    case ID_BLOCK_READ: case ID_BLOCK_COMPARE: case ID_BLOCK_PROGRAM: case ID_BLOCK_DATA_FIT:
    case ID_BLOCK_SUM: case ID_BLOCK_CRC: case ID_BLOCK_LOAD: case ID_BLOCK_SAVE:
        return {block && memory, false};
    default:
        // Catches block commands without a case of their own; they need a block but no particular
        // device. Ids outside the range stay enabled.
        if (id >= 32846 && id <= ID_BLOCK_LAST)
            return {block, false};
        return {true, false};
    }
}
