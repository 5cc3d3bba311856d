#pragma once
// The program's single top-level window.  It owns the settings store, the
// bars, the status panes, the log bar and the splitter with the buffer
// views, receives the private messages of the bridge, and in its creation
// starts the operation thread and runs the programmer start-up.  In console
// and gang mode it exists (offscreen) but is never shown.

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "buffers/file_range.h"
#include "common/options.h"
#include "app/menu_model.h"

class CLogBar;
class CToolBar24;
class ILockKeyState;
class ZelStatusBar;
class CTypeToolBar;
class DeviceLabel;
class QAction;
class QMenu;
class QMenuBar;
class CZelDoc;
class ISettingsBackend;
class QComboBox;
class QLabel;
class QSplitter;
class QStatusBar;
class QTimer;
class QToolBar;
struct BridgeMsg;

// The view classes of the splitter's rows.
enum class ViewKind { MainHex, Jedec, EepromHex };
const char* viewClassName(ViewKind kind);
// Makes the widget of a view; the editors install theirs.  The default is a
// placeholder QWidget with the properties "viewClass" and "placeholder".
using ViewFactory = std::function<QWidget*(ViewKind kind, QWidget* parent)>;
void setViewFactory(ViewFactory factory);

// The time and the operation stopwatch of the log lines (tests inject theirs).
struct LogClock {
    std::function<std::tm()> now;
    std::function<double()> elapsed;
};

constexpr int kPaneCount = 9;
enum : int { PANE_MESSAGE, PANE_COUNTER, PANE_LINK, PANE_PORT, PANE_BAUD, PANE_DEVICE };

class MainFrame : public QMainWindow {
    Q_OBJECT
public:
    MainFrame(CZelDoc* doc, std::vector<std::string> argv, ISettingsBackend& backend);
    ~MainFrame() override;

    // The creation steps: operation thread, start-up, language, bar layout,
    // areas, deferred monitor check, first log line, script command.
    bool create();
    // The destruction steps (also run by the destructor; idempotent).
    void destroyFrame();
    bool isCreated() const { return m_created; }
    bool isClosing() const { return m_closing; }

    // Routes a command: the recent devices, the document, the frame, the app.
    void onCommand(int id);
    // The dispatcher past its editor stop: what an editor passes on.
    void onCommandAfterEditor(int id);
    // The enable rule of a command; checked gets the check mark.
    bool query(int id, bool* checked = nullptr);

    // --- frame operations ---
    void getMemAreas(MemAreas& areas);
    void setMemAreas(bool isMain, bool isEeprom, bool isConfig);
    void setMemAreas(const MemAreas& areas);
    QWidget* getEditorWnd(int n);
    void loadPortOptions();
    void FreezeEditors(bool frozen);
    bool editorsFrozen() const { return m_frozen; }
    uint16_t GetProgrammerSerial() const;
    std::string currentDeviceName() const;
    void addLogLine(const std::string& text, bool failed, const std::string* extra);
    void rebuildViews();
    void showSecondView();
    void hideSecondView();
    void toggleSecondView();
    // The run-time menu of the current device (window mode only).
    void buildMenu();
    void setupTypeBar(const MemAreas& areas);
    void showProcessOnBar();
    void showSecureKeyBar();
    void updateTitle();
    void updateViews();
    void refreshPanes();
    void setMessageText(const std::string& text);

    // --- parts, for the document and tests ---
    COptions& options() { return m_options; }
    CZelDoc* document() const { return m_doc; }
    CTypeToolBar* typeBar() const { return m_typeBar; }
    CToolBar24* mainBar() const { return m_mainBar; }
    // The menu bar built last (null before the first build and in hidden modes).
    QMenuBar* builtMenuBar() const { return m_menuBar; }
    const std::vector<MenuNode>& menuModel() const { return m_menuModel; }
    DeviceLabel* deviceLabel() const { return m_deviceLabel; }
    // The frame's key table.
    const std::vector<QAction*>& keyActions() const { return m_keyActions; }
    QLabel* pane(int i) const { return m_panes[i]; }
    ZelStatusBar* zelStatusBar() const { return m_statusBar; }
    // The right-click menu of a pane, open (null when the pane has none;
    // pane 1 resets the pass counter instead).
    QMenu* openPaneMenu(int pane, const QPoint& globalPos);
    // The lock-key panes' source (the platform's by default).
    void setLockKeyState(std::unique_ptr<ILockKeyState> source);
    QSplitter* splitter() const { return m_splitter; }
    CLogBar* logBar() const { return m_logBar; }
    QWidget* view(int row) const;
    int viewCount() const;
    double splitRatio() const { return m_splitRatio; }
    QWidget* activeEditor() const { return m_activeEditor; }
    void setLogClock(LogClock clock) { m_clock = std::move(clock); }
    const std::vector<std::string>& savedArgv() const { return m_argv; }
    bool wasShown() const { return m_shownOnce; }

    // The bridge's handler of the frame's codes.
    intptr_t handleMessage(const BridgeMsg& msg);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class ClientArea;
    void applyPortOverride();
    void createBars();
    void createStatusBar();
    void refreshLockPanes();
    void createKeyTable();
    QMenu* buildPopup(const MenuNode& node, QWidget* parent);
    void fillRecentFiles(QMenu* menu);
    void popupAboutToShow(QMenu* menu);
    void deviceLabelClicked();
    void menuHelp(QMenu* menu);
    void createClient();
    void layoutClient();
    void applySplitRatio();
    void replaceMainView(ViewKind kind);
    void addSecondView();
    void removeSecondView();
    bool frameCommand(int id);
    void onChipChanged(int oldIndex, int newIndex);
    void onRebuildUi();
    void onShowMemAreas(const MemAreas* areas);
    intptr_t memAreaBits();
    void onSplitterMoved();
    void saveDockState();
    void storeFrameRect();

    CZelDoc* m_doc;
    std::vector<std::string> m_argv;
    std::vector<char*> m_argvPtrs;
    ISettingsBackend& m_backend;
    COptions m_options;
    bool m_clientCreated = false;
    bool m_created = false;
    bool m_closing = false;
    bool m_destroyed = false;
    bool m_shownOnce = false;
    bool m_imagesLoaded = false;
    bool m_secureKeyForm = false;
    std::atomic<bool> m_frozen{false};
    QPointer<QWidget> m_activeEditor;
    std::string m_deviceName;

    CTypeToolBar* m_typeBar = nullptr;
    CToolBar24* m_mainBar = nullptr;
    QMenuBar* m_menuBar = nullptr;
    DeviceLabel* m_deviceLabel = nullptr;
    std::vector<MenuNode> m_menuModel;
    std::vector<QAction*> m_keyActions;
    ZelStatusBar* m_statusBar = nullptr;
    std::unique_ptr<ILockKeyState> m_lockKeys;
    QLabel* m_panes[kPaneCount] = {};
    QWidget* m_client = nullptr;
    QSplitter* m_splitter = nullptr;
    CLogBar* m_logBar = nullptr;
    QWidget* m_views[2] = {};
    ViewKind m_viewKinds[2] = {ViewKind::MainHex, ViewKind::EepromHex};
    double m_splitRatio = 2.0 / 3.0;
    QTimer* m_paneTimer = nullptr;
    LogClock m_clock;
    QElapsedTimer m_stopwatch;  // since the last UM_OPERATION_BEGIN

    mutable std::mutex m_chipTextMutex;
    std::string m_chipText;  // the device pane, computed when the areas arrive
};

// The frame while it exists and is not closing, else null.
MainFrame* mainFrame();
// The frame object exists (start-up's "a main window exists").
bool frameExists();
// The frame's creation has finished (the monitor check stops deferring).
bool frameCreated();
