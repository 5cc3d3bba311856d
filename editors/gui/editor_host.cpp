/*
 * Holds the one table of callbacks through which the editors reach the application. It starts with
 * defaults that can be called at once, and the application replaces entries through the reference
 * from editorHost().
 */
#include "editors/gui/editor_host.h"

#include "ui/help.h"

namespace {
EditorHost makeDefaults()
{
    EditorHost h;
    h.markModified = [] {};
    h.postOperation = [](std::function<void()>) {};
    h.blockOperation = [](BlockOp, uint32_t, uint32_t, bool) { return 0; };
    h.showCheckSum = [](const std::string&, uint32_t, uint32_t, IDataExch*) {};
    h.showCrc32 = [](const std::string&, uint32_t, uint32_t, IDataExch*) {};
    h.loadBlockFile = [](const FileRange&) {};
    h.saveBlockFile = [](const FileRange&) {};
    h.loadSaveRecord = [] { FileRange r; initLoadParams(r); return r; };
    h.help = [](int topic) { ui::showHelpTopic(topic); };
    // Without an installed printer callers get a null pointer and must check for it.
    h.printer = []() -> QPrinter* { return nullptr; };
    h.setActiveEditor = [](QWidget*) {};
    h.sendCommand = [](int) {};
    h.clipboardFileWritten = [](const std::string&) {};
    h.setPopupHelp = [](bool) {};
    h.publishViewFormat = [](bool, const std::string&, int, bool) {};
    h.documentPath = [] { return std::string(); };
    h.documentTitle = [] { return std::string(); };
    return h;
}
} // namespace

EditorHost& editorHost()
{
    static EditorHost host = makeDefaults();
    return host;
}

// Assigns into the same object, so references to the host stay valid while the installed callbacks
// are dropped.
void resetEditorHost() { editorHost() = makeDefaults(); }
