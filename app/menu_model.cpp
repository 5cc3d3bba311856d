/*
 * Builds the program's menu as a tree of plain data and answers questions about the texts in it.
 * currentMenuState() takes a snapshot of the device context, the session and the settings, and
 * buildMenuModel() turns such a snapshot into the bar, popup by popup. The device class, encUnits
 * and the flags decide which groups of entries exist, while the cmdEnabled callback of the state
 * filters single commands. menuTextOf() searches a finished tree by command id, and commandTip()
 * reduces a menu text to its bare caption.
 */
#include "app/menu_model.h"

#include "app/programmer_session.h"
#include "buffers/device_context.h"
#include "common/lang.h"
#include "common/settings_vars.h"

namespace {

// Keeps a reference to the state, not a copy, so a Builder must not outlive the MenuState it was
// made from.
class Builder {
public:
    explicit Builder(const MenuState& state) : m_state(state) {}

    // An item that is appended only when its command applies.
    void cmd(std::vector<MenuNode>& to, const char* text, int id) const
    {
        // A state without a callback, such as a default MenuState, lets every command through; the
        // test also keeps an empty std::function from being called, which would throw.
        if (!m_state.cmdEnabled || m_state.cmdEnabled(id))
            to.push_back(MenuNode::item(text, id));
    }

private:
    const MenuState& m_state;
};

// The help context travels in the id field, which holds a command id in an Item, so code that
// reads id has to look at kind first.
MenuNode popup(const char* text, std::vector<MenuNode> children, int helpContext = 0)
{
    MenuNode node{MenuNode::Popup, text, helpContext, std::move(children)};
    return node;
}

} // namespace

MenuState currentMenuState()
{
    IProgrammerSession& session = programmerSession();
    const DeviceContext& dev = devCtx();
    MenuState state;
    state.devClass = dev.devClass;
    state.encUnits = dev.encUnits;
    state.isBootloader = dev.isBootloader;
    state.hasAdditionalArea = session.hasAdditionalArea();
    state.hasConfig = session.hasConfig();
    state.separateEepromLoad = optSeparateEepromLoad != 0;
    // Unlike the values copied above, this asks the session anew at each call, so its answer can
    // change after the snapshot was taken.
    state.cmdEnabled = [](int id) { return programmerSession().isCmdEnabled(id); };
    return state;
}

std::vector<MenuNode> buildMenuModel(const MenuState& s)
{
    const Builder b(s);
    std::vector<MenuNode> bar;

    std::vector<MenuNode> file;
    b.cmd(file, translate("&Load\tF3"), 57601);
    b.cmd(file, translate("Save &As\tF2"), 57604);
    b.cmd(file, translate("Save\tCtrl+S"), 57603);
    // At most one of these pairs appears, and the order of the tests sets the priority. With
    // devClass 2 and encUnits 64 only the Security keys pair is offered, even if
    // separateEepromLoad is set as well.
    if (s.devClass == 2) {
        b.cmd(file, translate("Load Security keys"), 32815);
        b.cmd(file, translate("Save Security keys"), 32816);
    } else if (s.encUnits != 0) {
        b.cmd(file, translate("Load Encrypt Array"), 32813);
        b.cmd(file, translate("Save Encrypt Array"), 32814);
    } else if (s.separateEepromLoad) {
        // Both captions share one command id, so the handler of 32784 or 32785 can't tell from the
        // id which text was shown.
        b.cmd(file, s.isBootloader ? translate("Load Bootcode space") : translate("Load EEPROM"), 32784);
        b.cmd(file, s.isBootloader ? translate("Save Bootcode space") : translate("Save EEPROM"), 32785);
    }
    file.push_back(MenuNode::separator());
    b.cmd(file, translate("&Print...\tCtrl+P"), 57607);
    b.cmd(file, translate("Print Pre&view"), 57609);
    b.cmd(file, translate("P&rint Setup..."), 57606);
    file.push_back(MenuNode::separator());
    file.push_back(MenuNode::slot(MenuNode::SlotRecentFiles));
    file.push_back(MenuNode::separator());
    b.cmd(file, translate("E&xit"), 57665);
    bar.push_back(popup(translate("&File"), std::move(file), 22));

    std::vector<MenuNode> edit;
    if (s.devClass < 8) {
        b.cmd(edit, translate("Find data\tCtrl F"), 32838);
        b.cmd(edit, translate("Find next\tCtrl L"), 32839);
        edit.push_back(MenuNode::separator());
    }
    // Copy and Paste bypass cmd(), so they are present whatever cmdEnabled says.
    edit.push_back(MenuNode::item(translate("Copy\tCtrl Ins"), 32875));
    edit.push_back(MenuNode::item(translate("Paste\tShift Ins"), 32876));
    edit.push_back(MenuNode::separator());
    edit.push_back(MenuNode::slot(MenuNode::SlotTools));
    b.cmd(edit, translate("Init buffer\tAlt F10"), 32837);
    b.cmd(edit, translate("Go to Address\tAlt G"), 32862);
    bar.push_back(popup(translate("&Edit"), std::move(edit)));

    std::vector<MenuNode> view;
    if (s.devClass < 8)
        view.push_back(MenuNode::slot(MenuNode::SlotFormat));
    b.cmd(view, translate("&Toolbar"), 32889);
    if (s.hasAdditionalArea || s.hasConfig || s.devClass == 2)
        b.cmd(view, translate("&Chip Area Bar"), 32887);
    b.cmd(view, translate("&Status Bar"), 59393);
    b.cmd(view, translate("&Log bar"), 32910);
    if (s.hasAdditionalArea) {
        view.push_back(MenuNode::separator());
        view.push_back(MenuNode::item(translate("Additional window"), 32829));
    }
    bar.push_back(popup(translate("&View"), std::move(view)));

    std::vector<MenuNode> commands;
    b.cmd(commands, translate("Read\tF5"), 32786);
    b.cmd(commands, translate("Program\tF6"), 32773);
    b.cmd(commands, translate("Compare\tF7"), 32774);
    b.cmd(commands, translate("Blank Check\tF8"), 32775);
    b.cmd(commands, translate("DataFitCheck\tF9"), 32776);
    b.cmd(commands, translate("Program Secret Bits"), 32777);
    b.cmd(commands, translate("Program Encrypt Array"), 32811);
    b.cmd(commands, translate("Program Protection"), 32812);
    b.cmd(commands, translate("Erase Device\tF10"), 32778);
    b.cmd(commands, translate("Configuration"), 32820);
    b.cmd(commands, translate("Power Off For RAM"), 32817);
    b.cmd(commands, translate("Ident Information"), 32780);
    b.cmd(commands, translate("Autoprogramming"), 32781);
    b.cmd(commands, translate("Programming parameters"), 32783);
    b.cmd(commands, translate("Run script"), 32911);
    b.cmd(commands, translate("Internal programmer test"), 32916);
    bar.push_back(popup(translate("&Commands"), std::move(commands)));

    // A plain item directly in the bar, so code that walks the top level must expect more than
    // popups.
    bar.push_back(MenuNode::item(translate("&Device"), 32798));

    bar.push_back(popup(translate("&Block"), {MenuNode::slot(MenuNode::SlotBlock)}));

    std::vector<MenuNode> options;
    b.cmd(options, translate("Options"), 32795);
    options.push_back(MenuNode::separator());
    options.push_back(popup(translate("Language"), {MenuNode::item(translate("English"), 32828),
                                                    MenuNode::item(translate("Russian"), 32827)}));
    bar.push_back(popup(translate("&Options"), std::move(options)));

    std::vector<MenuNode> help;
    help.push_back(MenuNode::item(translate("&Help"), 57670));
    help.push_back(MenuNode::separator());
    help.push_back(MenuNode::item(translate("&About..."), 57664));
    help.push_back(MenuNode::separator());
    b.cmd(help, translate("&Check for Updates"), 32879);
    bar.push_back(popup(translate("&Help"), std::move(help)));
    return bar;
}

std::string commandTip(const std::string& menuText)
{
    std::string tip;
    // Every '&' is dropped, a doubled one too, and the shortcut after the tab is cut off: "Save
    // &As\tF2" gives "Save As".
    for (const char c : menuText) {
        if (c == '\t')
            break;
        if (c != '&')
            tip += c;
    }
    return tip;
}

std::string menuTextOf(const std::vector<MenuNode>& model, int id)
{
    for (const MenuNode& node : model) {
        // The kind is tested along with the id because popups and slots use id for other things:
        // the File popup carries 22 and the slots carry their SlotKind.
        if (node.kind == MenuNode::Item && node.id == id)
            return node.text;
        if (node.kind == MenuNode::Popup) {
            // Depth-first search where the first match wins. For 32827 it goes down through
            // Options into Language. An empty result means "not in this popup", so the search
            // moves on to the next node.
            std::string text = menuTextOf(node.children, id);
            if (!text.empty())
                return text;
        }
    }
    return {};
}
