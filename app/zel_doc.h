#pragma once
// The program's single document and its manager.  The document holds no
// data of its own (the buffers belong to the device context): it keeps the
// title, the path and the modified flag, loads and saves the buffers
// through the command layer with the load/save options record, and routes
// most menu commands.

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <optional>
#include <functional>
#include <string>

#include "buffers/file_range.h"

class IDataExch;
class IProgrammerSession;
class MainFrame;
class QMenu;
class QWidget;

// The document manager: the load/save options record and its "available" mark.
class CZelDocManager {
public:
    CZelDocManager();

    FileRange& options() { return m_options; }
    bool isAvailable() const { return m_available; }
    void setAvailable(bool on) { m_available = on; }

    // The file dialog of Load, Save and Save As on the manager's record;
    // true on OK with the chosen path and the record.
    bool DoPromptFileName(std::string& name, bool open, QWidget* parent);
    // The same on a record of the caller's: only OK changes it.
    bool DoPromptFileName(std::string& name, bool open, QWidget* parent, FileRange& record);
    // With the fuse-map form given by the caller.
    bool DoPromptFileName(std::string& name, bool open, QWidget* parent, FileRange& record, bool jedec);
    // Opens the file as the document; with memType 0 or 2 the editors keep
    // their vertical scroll positions.
    bool OpenDocumentFile(const std::string& path);

private:
    FileRange m_options;
    bool m_available = false;
};

// The file dialog of the manager: open or save, fuse-map form, parent.
struct DocFileRequest {
    bool open = true;
    bool jedec = false;
    QWidget* parent = nullptr;
};
using DocFileDialogFn = std::function<bool(const DocFileRequest& request, std::string& name, FileRange& record)>;
// Replaces the dialogs (tests); null restores them.
void setDocFileDialog(DocFileDialogFn fn);

// A path as handed over: a leading double quote skipped (the text then cut
// at its last double quote), made absolute and cleaned.
std::string prepareDocumentPath(const std::string& path);
// The template's document strings: index 4 is "." and the device's default
// extension.
std::string docString(int index);

// The application's manager, or null before start-up installed it.
CZelDocManager* docManager();
void setDocManager(CZelDocManager* manager);

// The load/save options in force: the manager's record (memType 1 becomes
// 2 under optSeparateEepromLoad), or before the manager exists a static
// record reset with initLoadParams on every call.
FileRange& getLoadOptions();

class CZelDoc : public QObject {
    Q_OBJECT
public:
    explicit CZelDoc(QObject* parent = nullptr);

    void setFrame(MainFrame* frame) { m_frame = frame; }
    MainFrame* frame() const { return m_frame; }

    const std::string& GetTitle() const { return m_title; }
    void SetTitle(const std::string& title);
    const std::string& GetPathName() const { return m_path; }
    // An empty path clears it; addToRecent puts the path first in the recent files.
    void SetPathName(const std::string& path, bool addToRecent = true);
    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }

    void UpdateAllViews();
    // Load (storing false) or save of the buffers under path; 0 or negative.
    int Serialize(bool storing, const std::string& path);
    bool OnNewDocument();
    bool OnOpenDocument(const std::string& path);
    // Saves through the file layer's atomic replace; a failure keeps the old
    // file and the modified flag and gives false.
    bool OnSaveDocument(const std::string& path);
    // Save (prompting when there is no path, or always with saveAs).
    bool DoSave(bool saveAs);
    // Asks whether to save a modified document (window mode only).
    bool SaveModified();
    bool CanCloseFrame();

    QWidget* getMainView() const;
    QWidget* getSecondView() const;
    QWidget* getActiveEditor() const;
    IDataExch* getMainExch() const;
    IDataExch* getSecondExch() const;
    IDataExch* getActiveExch() const;

    void resetSaveOptions();
    void setRangeFromSelection();
    void setViewWidths();

    void showCheckSum(const std::string& caption, uint32_t from, uint32_t to, IDataExch* exch);
    void showCrc32(const std::string& caption, uint32_t from, uint32_t to, IDataExch* exch);

    // Command routing: true when the document handled id.
    bool onCommand(int id);
    // The recent-device commands 1064..1084, ahead of the normal routing.
    bool onRecentDevice(int id);
    // The enable rule of id, when the document has one.
    std::optional<bool> query(int id, bool* checked) const;

private:
    void saveKeyBuffer(bool securityKeys);
    void loadEncryptArray();
    void saveEeprom();
    void loadEeprom();
    void runScript();
    void chipDialog();
    void optionsDialog();
    void paramsDialog();
    void autoprogramming();
    void initBuffer();
    void openUpdatesPage();
    void editorCommand(int id);

    MainFrame* m_frame = nullptr;
    std::string m_title;
    std::string m_path;
    bool m_modified = false;
};

// The editors' part of the routing; the editors install theirs.  The
// default does nothing (there is no active editor while placeholders stand
// in for the views).
struct EditorHooks {
    // Runs an editor command on the active editor.
    void (*command)(QWidget* editor, int id) = nullptr;
    // The editor's rule for a command, with its check mark; none: enabled.
    std::optional<bool> (*query)(QWidget* editor, int id, bool* checked) = nullptr;
    // Appends the editor's popup of a menu slot (MenuNode::SlotKind: tools,
    // format, block) to menu.
    void (*appendMenu)(QWidget* editor, QMenu* menu, int slotKind) = nullptr;
};
EditorHooks& editorHooks();
