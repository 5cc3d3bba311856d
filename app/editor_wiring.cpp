/*
 * Connects the hex editors to the application in both directions. Through editorHost() an editor
 * reaches the document, the file manager, the operation thread and the frame; through
 * editorHooks() the document and the frame reach the editor they hold as a plain QWidget. The
 * lambdas capture nothing and look their targets up at each call, so they can be installed before
 * a document or a frame exists. Where a target is missing, the call does nothing or returns an
 * empty value.
 */
#include "app/editor_wiring.h"

#include "app/help.h"
#include "app/main_frame.h"
#include "app/op_thread.h"
#include "app/zel_app.h"
#include "app/zel_doc.h"
#include "buffers/data_exch.h"
#include "common/hooks.h"
#include "common/styles.h"
#include "common/um_codes.h"
#include "devdb/ext_base.h"
#include "editors/gui/editor_host.h"
#include "editors/gui/hex_view.h"
#include "editors/gui/hex_wnd.h"
#include "engine/device_ops.h"
#include "engine/engine_hooks.h"
#include "engine/transfers.h"

namespace {
CZelDoc* document()
{
    ZelApp* app = zelApp();
    return app ? app->document() : nullptr;
}

QWidget* frameWidget()
{
    return mainFrame();
}

// The record of the block, the prompt, then the load or the save.
void blockFile(const FileRange& range, bool load)
{
    // Both objects are checked before the record changes, so without a manager or a document the
    // options keep their contents.
    CZelDocManager* manager = docManager();
    CZelDoc* doc = document();
    if (!manager || !doc)
        return;
    // The range is stored before the prompt and stays in the manager's record even if the user
    // cancels. loadSaveRecord returns a copy of this same record.
    manager->options() = range;
    std::string path;
    if (!manager->DoPromptFileName(path, load, frameWidget()))
        return;
    if (load) {
        if (ZelApp* app = zelApp())
            app->OpenDocumentFile(path);
    } else {
        // Only a block was saved: the document keeps its name and its flag.
        doc->Serialize(true, path);
    }
}
} // namespace

void installEditorHooks()
{
    EditorHost& h = editorHost();
    h.markModified = [] {
        if (CZelDoc* doc = document())
            doc->SetModifiedFlag(true);
    };
    h.postOperation = [](std::function<void()> fn) { PostOperation(std::move(fn)); };
    h.blockOperation = [](BlockOp kind, uint32_t from, uint32_t to, bool m) {
        switch (kind) {
        case BlockOp::Read: return readBlock(from, to, m);
        case BlockOp::Compare: return compareBlock(static_cast<long>(from), static_cast<long>(to), m);
        case BlockOp::Program: return programBlock(from, to, m);
        case BlockOp::DataFit: return dataFitCheckBlock(from, to, m);
        }
        // Reached only for a value outside the four kinds, since each case returns the result of
        // its own operation.
        return 0;
    };
    h.showCheckSum = [](const std::string& caption, uint32_t from, uint32_t to, IDataExch* exch) {
        if (CZelDoc* doc = document())
            doc->showCheckSum(caption, from, to, exch);
    };
    h.showCrc32 = [](const std::string& caption, uint32_t from, uint32_t to, IDataExch* exch) {
        if (CZelDoc* doc = document())
            doc->showCrc32(caption, from, to, exch);
    };
    h.loadSaveRecord = [] {
        CZelDocManager* manager = docManager();
        return manager ? manager->options() : FileRange{};
    };
    h.loadBlockFile = [](const FileRange& r) { blockFile(r, true); };
    h.saveBlockFile = [](const FileRange& r) { blockFile(r, false); };
    h.setActiveEditor = [](QWidget* editor) {
        // The widget travels as an integer in the message, so the receiver has to cast it back to
        // a pointer.
        hooks().sendMainFrame(UM_SET_ACTIVE_EDITOR, reinterpret_cast<uintptr_t>(editor), 0);
    };
    h.sendCommand = [](int id) {
        if (MainFrame* frame = mainFrame())
            frame->onCommandAfterEditor(id);
    };
    h.clipboardFileWritten = [](const std::string& path) { setClipboardTransferFile(path); };
    h.setPopupHelp = [](bool on) {
        if (ZelApp* app = zelApp())
            app->setPopupHelp(on);
    };
    h.publishViewFormat = [](bool eeprom, const std::string& addressFormat, int radix, bool word) {
        setEditorViewFormat(eeprom, EditorViewFormat{addressFormat, radix, word});
    };
    h.documentPath = [] {
        CZelDoc* doc = document();
        return doc ? doc->GetPathName() : std::string();
    };
    h.documentTitle = [] {
        CZelDoc* doc = document();
        return doc ? doc->GetTitle() : std::string();
    };

    editorHooks().command = [](QWidget* editor, int id) {
        if (auto* hex = qobject_cast<CHexWnd*>(editor))
            hex->documentCommand(id);
    };
    // An editor that is not a CHexWnd gives no value, which CZelDoc::query passes on as having no
    // rule for the id. The checked pointer may be null.
    editorHooks().query = [](QWidget* editor, int id, bool* checked) -> std::optional<bool> {
        if (auto* hex = qobject_cast<CHexWnd*>(editor)) {
            const CommandState st = hex->queryBlockCommand(id);
            if (checked)
                *checked = st.checked;
            return st.enabled;
        }
        return std::nullopt;
    };
    // The frame hands in its active editor, or else its first row (a view).
    editorHooks().appendMenu = [](QWidget* editorOrRow, QMenu* menu, int slotKind) {
        // The editor itself is tried first, then the editor inside a row; a widget that is neither
        // adds nothing to the menu.
        CHexWnd* hex = qobject_cast<CHexWnd*>(editorOrRow);
        if (!hex)
            hex = rowEditor(editorOrRow);
        if (hex)
            hex->appendMainMenu(*menu, slotKind);
    };
}

void installEditorViews()
{
    setViewFactory([](ViewKind kind, QWidget* parent) -> QWidget* {
        // Kinds other than Jedec and EepromHex become the main view. The class name is set as
        // object name and as a property, so the row can be identified by either.
        HexViewKind k = kind == ViewKind::Jedec       ? HexViewKind::Jedec
                        : kind == ViewKind::EepromHex ? HexViewKind::Eeprom
                                                      : HexViewKind::Main;
        CHexView* view = createHexView(k, parent);
        view->setObjectName(QString::fromLatin1(viewClassName(kind)));
        view->setProperty("viewClass", QString::fromLatin1(viewClassName(kind)));
        return view;
    });
}

CHexWnd* rowEditor(QWidget* row)
{
    // The cast gives null for a null row as well, so callers may pass the result of a view lookup
    // unchecked.
    auto* view = qobject_cast<CHexView*>(row);
    return view ? view->editor() : nullptr;
}
