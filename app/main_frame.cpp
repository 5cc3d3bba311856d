/*
 * Builds the main window, keeps its rows of buffer views laid out, and takes it down in a fixed
 * order. The constructor loads the settings and makes the widgets and bridge receivers; create()
 * then starts the operation thread and the programmer start-up, which may already send messages to
 * them. Memory-area and editor requests go through sendFrame to the frame's message handler
 * instead of touching widgets directly. The split ratio is shared state: a drag updates it and
 * each new layout applies it. destroyFrame() stops the script and the operation thread before it
 * saves the settings.
 */
#include "app/main_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cctype>

#include "app/log_bar.h"
#include "app/op_thread.h"
#include "app/programmer_session.h"
#include "app/script_host.h"
#include "app/status_bar.h"
#include "app/status_texts.h"
#include "app/tool_bar24.h"
#include "app/type_tool_bar.h"
#include "app/ui_bridge.h"
#include "app/zel_app.h"
#include "app/zel_doc.h"
#include "buffers/device_context.h"
#include "common/hooks.h"
#include "common/lang.h"
#include "common/messages.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "common/styles.h"
#include "common/um_codes.h"
#include "devdb/ext_base.h"
#include "link/link_context.h"
#include "platform/codepage.h"
#include "platform/settings_backend.h"
#include "ui/ui_helpers.h"
#include "editors/gui/hex_view.h"
#include "editors/gui/hex_wnd.h"

namespace {

// Set near the end of the constructor and cleared by the destructor. Other code should use
// mainFrame(), which also hides a closing frame.
MainFrame* g_frame = nullptr;

// The function-local static is built on first use, so a factory can be installed at any point of
// program start-up.
ViewFactory& viewFactory()
{
    static ViewFactory factory;
    return factory;
}

QWidget* makeView(ViewKind kind, QWidget* parent)
{
    // An empty factory and a factory that returns null both end in the placeholder, so callers
    // always get a widget.
    QWidget* view = viewFactory() ? viewFactory()(kind, parent) : nullptr;
    if (!view) {
        view = new QWidget(parent);
        view->setObjectName(QString::fromLatin1(viewClassName(kind)));
        view->setProperty("viewClass", QString::fromLatin1(viewClassName(kind)));
        view->setProperty("placeholder", true);
        view->setFocusPolicy(Qt::StrongFocus);
    }
    view->setMinimumHeight(10);  // whatever the factory made
    return view;
}

// A row of the splitter can be made small but never dragged away.
void keepRow(QSplitter* splitter, QWidget* view)
{
    const int index = splitter->indexOf(view);
    if (index >= 0)
        splitter->setCollapsible(index, false);
}

// With position 0, rfind compares at the start only and does not search the rest of the text.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

} // namespace

// The library's bitmaps (Q_INIT_RESOURCE must name them outside a namespace).
static void initImageResources() { Q_INIT_RESOURCE(images); }

// The client area: the splitter, and below it the 20-pixel strip of the log
// bar while the log bar is on.
class ClientArea : public QWidget {
public:
    ClientArea(MainFrame* frame, QWidget* parent) : QWidget(parent), m_frame(frame) {}

protected:
    void resizeEvent(QResizeEvent*) override { m_frame->layoutClient(); }

private:
    MainFrame* m_frame;
};

const char* viewClassName(ViewKind kind)
{
    switch (kind) {
    case ViewKind::MainHex:
        return "CMainHexView";
    case ViewKind::Jedec:
        return "CJedecView";
    case ViewKind::EepromHex:
        return "CEepromHexView";
    }
    return "";
}

void setViewFactory(ViewFactory factory) { viewFactory() = std::move(factory); }

// Gives null as soon as destroyFrame() sets m_closing, although the object lives on until its
// destructor ends.
MainFrame* mainFrame() { return g_frame && !g_frame->isClosing() ? g_frame : nullptr; }
bool frameExists() { return mainFrame() != nullptr; }
bool frameCreated() { return mainFrame() && g_frame->isCreated(); }

MainFrame::MainFrame(CZelDoc* doc, std::vector<std::string> argv, ISettingsBackend& backend)
    : m_doc(doc), m_argv(std::move(argv)), m_backend(backend), m_options(backend)
{
    setObjectName(QStringLiteral("mainFrame"));
    // The pointers refer to the strings inside m_argv, so m_argv must not change afterwards. The
    // closing null makes the array look like a C argv.
    for (std::string& arg : m_argv)
        m_argvPtrs.push_back(arg.data());
    m_argvPtrs.push_back(nullptr);

    resetAllStyles();
    registerSettings(m_options.getVars());
    m_options.load(false);
    // Runs after the load so that a port from the command line wins over the stored one.
    applyPortOverride();

    m_clock.now = [] {
        std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        return local;
    };
    // Converts milliseconds to seconds, so 1500 gives 1.5; a stopwatch that was not started counts
    // as 0.
    m_clock.elapsed = [this] { return m_stopwatch.isValid() ? m_stopwatch.elapsed() / 1000.0 : 0.0; };
    m_stopwatch.start();

    // The widgets exist before the start-up, whose messages they serve.
    createBars();
    createKeyTable();
    createClient();
    if (m_doc)
        m_doc->setFrame(this);
    g_frame = this;
    if (UiBridge* bridge = uiBridge())
        bridge->registerReceiver(Receiver::Frame, [this](const BridgeMsg& msg) { return handleMessage(msg); });
    // The frame, not a view, takes the main view's messages: a new row-0
    // view is built before the old one goes.
    if (UiBridge* bridge = uiBridge())
        bridge->registerReceiver(Receiver::MainView, [this](const BridgeMsg& msg) -> intptr_t {
            // The view is looked up for each message, so the handler follows a replaced row 0. A
            // placeholder fails the cast and the message is dropped.
            if (msg.code == UM_BUFFER_LOADED && !m_destroyed)
                if (auto* view = qobject_cast<CHexView*>(m_views[0]))
                    view->onBufferLoaded(static_cast<int64_t>(msg.wParam), static_cast<int64_t>(msg.lParam));
            return 0;
        });
    updateTitle();
}

// destroyFrame() does nothing if it has already run. The comparison keeps the pointer intact if it
// refers to another frame.
MainFrame::~MainFrame()
{
    destroyFrame();
    if (g_frame == this)
        g_frame = nullptr;
}

// Settles linkUsbCom and linkPort together: "com3" becomes COM3 with linkUsbCom 1, "usb1" becomes
// USB1 with 0, and "/dev/ttyS0" keeps its case because such paths are case-sensitive.
void MainFrame::applyPortOverride()
{
    if (!g_cmdLinePort.empty()) {
        if (startsWith(g_cmdLinePort, "/dev/")) {
            // A tty path is a COM port taken verbatim.
            linkUsbCom = 1;
            linkPort = g_cmdLinePort;
        } else {
            std::string name = g_cmdLinePort;
            // The cast to unsigned char is needed because toupper is undefined for negative char
            // values.
            for (char& c : name)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            linkUsbCom = startsWith(name, "COM") ? 1 : 0;
            linkPort = name;
        }
    }
    // Also covers stored settings without an override: a COM name in USB mode cannot be used, so
    // the port falls back to USB0.
    if (linkUsbCom == 0 && startsWith(linkPort, "COM"))
        linkPort = "USB0";
}

void MainFrame::createBars()
{
    m_typeBar = new CTypeToolBar(this);
    m_typeBar->setWindowTitle(QStringLiteral("Chip Area Bar"));
    m_mainBar = new CToolBar24(this);
    // The bitmaps must be registered before loadImages looks for them. Its result is kept for
    // create(), which refuses to go on without them.
    initImageResources();
    m_imagesLoaded = m_mainBar->loadImages(32, 24, 142, qRgb(255, 0, 255));
    connect(m_mainBar, &CToolBar24::command, this, [this](int id) { onCommand(id); });
    addToolBar(Qt::TopToolBarArea, m_mainBar);
    // The break puts the type bar on a row of its own below the main bar.
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, m_typeBar);
    connect(m_typeBar, &CTypeToolBar::checkClicked, this, [this](int id) { onCommand(id); });
    showProcessOnBar();

    createStatusBar();
}

void MainFrame::createClient()
{
    m_client = new ClientArea(this, this);
    setCentralWidget(m_client);
    m_splitter = new QSplitter(Qt::Vertical, m_client);
    m_splitter->setChildrenCollapsible(false);
    // The move is posted to the frame's handler, not dealt with inside the splitter's signal.
    connect(m_splitter, &QSplitter::splitterMoved, this, [] { postFrame(UM_SPLITTER_MOVED); });
    m_views[0] = makeView(ViewKind::MainHex, m_splitter);
    m_viewKinds[0] = ViewKind::MainHex;
    m_splitter->addWidget(m_views[0]);
    keepRow(m_splitter, m_views[0]);

    m_logBar = new CLogBar(m_client);
    m_logBar->setObjectName(QStringLiteral("logBar"));
    QFont font(QStringLiteral("Ms Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(13);
    font.setWeight(QFont::Normal);
    m_logBar->setFont(font);
    m_logBar->setVisible(viewLogBar != 0);
    // Set last, because resize events can arrive while the widgets are being built and
    // layoutClient() needs both the splitter and the log bar.
    m_clientCreated = true;
}

void MainFrame::layoutClient()
{
    if (!m_clientCreated)
        return;
    QRect area = m_client->rect();
    if (viewLogBar) {
        // QRect's bottom and right are inclusive, the strip's are exclusive. A client of 600 by
        // 400 leaves rows 0 to 379 to the splitter and gives the strip 0, 380, 600, 400.
        area.setBottom(area.bottom() - 20);
        WndRect strip{area.left(), area.bottom() + 1, area.right() + 1, area.bottom() + 21};
        m_splitter->setGeometry(area);
        // The strip is a local variable passed by address, so this must be a send that finishes
        // before the function returns, not a post.
        sendFrame(UM_LOGBAR_RECT, reinterpret_cast<uintptr_t>(&strip));
    } else {
        m_splitter->setGeometry(area);
        m_logBar->hide();
    }
    applySplitRatio();
}

// Divides the height between both rows by m_splitRatio; with a single row there is nothing to
// divide.
void MainFrame::applySplitRatio()
{
    if (!m_views[0] || !m_views[1])
        return;
    QList<int> sizes = m_splitter->sizes();
    const int total = sizes.size() == 2 ? sizes[0] + sizes[1] : m_views[0]->height() + m_views[1]->height();
    // Before the first layout the heights can be zero, and sizes computed from them would be
    // meaningless.
    if (total <= 0)
        return;
    // Each row asks for at least 50 pixels. A total of 120 at ratio 0.75 gives 90 and 30, the
    // latter raised to 50; QSplitter then scales the pair to the space it really has.
    const int top = std::max(50, static_cast<int>(total * m_splitRatio));
    const int bottom = std::max(50, static_cast<int>(total * (1.0 - m_splitRatio)));
    m_splitter->setSizes({top, bottom});
}

// Second stage of construction, run once the widgets and receivers exist. It fails only when the
// tool bar images did not load, and then before any thread is started.
bool MainFrame::create()
{
    if (!m_imagesLoaded)
        return false;  // the tool bar's bitmap is missing
    ui::setMainWindow(this);
    StartOperationThread();
    programmerSession().startUp(static_cast<int>(m_argv.size()), m_argvPtrs.data());
    setLanguage(-1);
    if (std::optional<std::string> state = m_backend.read("zel\\dockState", "state"))
        restoreState(QByteArray::fromBase64(QByteArray::fromStdString(*state)));  // a damaged layout is ignored
    sendChipAreas();
    if (programmerSession().isMonitorPending()) {
        postFrame(UM_LOAD_MONITOR);
        programmerSession().clearMonitorPending();
    }
    addLogLine("Start application", false, nullptr);
    if (g_consoleMode)
        postFrameCommand(kIdRunScript);
    else if (m_views[0])
        m_views[0]->setFocus();
    // frameCreated() stays false through the whole start-up above and turns true only here.
    m_created = true;
    if (!g_consoleMode) {
        m_paneTimer = new QTimer(this);
        connect(m_paneTimer, &QTimer::timeout, this, [this] { refreshPanes(); });
        // Refreshes the panes four times a second. Console mode makes no timer, which is why
        // destroyFrame() tests the pointer.
        m_paneTimer->start(250);
    }
    refreshPanes();
    return true;
}

void MainFrame::destroyFrame()
{
    if (m_destroyed)
        return;
    // Set before anything else: the wait below keeps serving messages, and a second call arriving
    // then must return at once.
    m_destroyed = true;
    m_closing = true;
    ui::setMainWindow(nullptr);
    // The abort is requested before the waits, so that a running operation is asked to end and
    // does not hold up the exit.
    RequestAbort();
    UiBridge* bridge = uiBridge();
    if (bridge) {
        bridge->unregisterReceiver(Receiver::MainView);
        // Must precede the wait for the script, because it is what makes pending sends answer at
        // once.
        bridge->setClosing(true);
    }
    if (m_paneTimer)
        m_paneTimer->stop();

    // The script run and the operation may still need the UI thread; it
    // keeps serving the bridge (whose sends now answer at once) while it waits.
    if (ZelApp* app = zelApp()) {
        IScriptHost& host = app->scriptHost();
        host.stop();
        // The script host is only asked to stop above; this waits until it has. Without a bridge
        // there is no wait here.
        if (bridge)
            bridge->waitServing([&host] { return !host.isRunning(); });
    }
    StopOperationThread();

    // The settings are written after the script and the operation thread have been told to stop,
    // so late changes from them are included.
    storeFrameRect();
    m_options.save();
    programmerSession().saveOnExit();
    if (bridge)
        bridge->unregisterReceiver(Receiver::Frame);
}

void MainFrame::storeFrameRect()
{
    if (!m_shownOnce)
        return;  // hidden runs never overwrite the user's window layout
    const QRect g = frameGeometry();
    if (g.top() < 0) {
        // A frame whose top lies above the screen is not stored. A desktop of 0, 0, 1920, 1080
        // gives 100, 100, 1820, 980 instead, so the title bar can be reached next time.
        DesktopRect desk = hooks().desktopRect();
        m_options.setFrameRect(WndRect{desk.left + 100, desk.top + 100, desk.right - 100, desk.bottom - 100});
    } else {
        // The added 1 turns QRect's inclusive edges into the exclusive ones of WndRect.
        m_options.setFrameRect(WndRect{g.left(), g.top(), g.right() + 1, g.bottom() + 1});
    }
}

void MainFrame::saveDockState()
{
    if (!m_shownOnce)
        return;
    // The binary layout is stored as base64 text; create() decodes it from the same key.
    m_backend.write("zel\\dockState", "state", saveState().toBase64().toStdString());
}

void MainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The stored rectangle is applied on the first show only, so later shows keep the place the
    // user chose. The flag also permits storeFrameRect() and saveDockState() to write.
    if (!m_shownOnce) {
        m_shownOnce = true;
        WndRect rect;
        m_options.getFrameRect(rect);
        setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        update();
    }
    if (ZelApp* app = zelApp())
        app->ensureScriptHost();
}

// The close is refused while the monitor is loading or when the document objects. The bar layout
// is saved only after both tests, while the window still has its final arrangement.
void MainFrame::closeEvent(QCloseEvent* event)
{
    if (programmerSession().isMonitorLoading()) {
        event->ignore();
        return;
    }
    if (m_doc && !m_doc->CanCloseFrame()) {
        event->ignore();
        return;
    }
    saveDockState();
    event->accept();
}

void MainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (m_clientCreated)
        applySplitRatio();
}

void MainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    // Any URL is accepted at this stage; dropEvent() skips those that are not local files.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainFrame::dropEvent(QDropEvent* event)
{
    // Dropped local files open as the document, one after the other.
    ZelApp* app = zelApp();
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile() && app)
            app->OpenDocumentFile(url.toLocalFile().toStdString());
    event->acceptProposedAction();
}

QWidget* MainFrame::view(int row) const { return row == 0 || row == 1 ? m_views[row] : nullptr; }

int MainFrame::viewCount() const { return (m_views[0] ? 1 : 0) + (m_views[1] ? 1 : 0); }

// The new view takes its place at index 0, above the second view, before the old one goes. The old
// view is deleted at once, so this must not be called from one of its own event handlers.
void MainFrame::replaceMainView(ViewKind kind)
{
    QWidget* old = m_views[0];
    m_views[0] = makeView(kind, m_splitter);
    m_viewKinds[0] = kind;
    m_splitter->insertWidget(0, m_views[0]);
    keepRow(m_splitter, m_views[0]);
    if (old) {
        if (m_activeEditor == old)
            m_activeEditor = nullptr;
        delete old;
    }
}

// Does nothing when the row already exists, so repeated calls do not stack views.
void MainFrame::addSecondView()
{
    if (m_views[1])
        return;
    m_views[1] = makeView(ViewKind::EepromHex, m_splitter);
    m_viewKinds[1] = ViewKind::EepromHex;
    m_splitter->addWidget(m_views[1]);
    keepRow(m_splitter, m_views[1]);
    applySplitRatio();
}

void MainFrame::removeSecondView()
{
    if (!m_views[1])
        return;
    if (m_activeEditor == m_views[1])
        m_activeEditor = nullptr;
    delete m_views[1];
    m_views[1] = nullptr;
}

// Makes the rows fit the current device. Classes below 8 get a hex view, plus a second row for an
// additional area or for class 2 with pref196Security; classes from 8 up get the Jedec view alone.
void MainFrame::rebuildViews()
{
    removeSecondView();
    IProgrammerSession& session = programmerSession();
    const DeviceContext& dev = devCtx();
    if (dev.devClass < 8) {
        replaceMainView(ViewKind::MainHex);
        if (session.hasAdditionalArea() || (dev.devClass == 2 && pref196Security))
            addSecondView();
    } else {
        replaceMainView(ViewKind::Jedec);
    }
    layoutClient();
    if (m_views[0] && !g_consoleMode)
        m_views[0]->setFocus();
}

void MainFrame::showSecondView()
{
    addSecondView();
    if (m_views[0] && !g_consoleMode)
        m_views[0]->setFocus();
}

void MainFrame::hideSecondView() { removeSecondView(); }

void MainFrame::toggleSecondView()
{
    if (!m_views[1])
        showSecondView();
    else
        hideSecondView();
    // The second row has come or gone, so the geometry is computed anew.
    layoutClient();
}

void MainFrame::onSplitterMoved()
{
    if (!m_views[0] || !m_views[1])
        return;
    const int top = m_views[0]->height();
    const int bottom = m_views[1]->height();
    // The reverse of applySplitRatio(): heights 300 and 100 give 0.75, which later resizes keep.
    // The test avoids a division by zero.
    if (top + bottom > 0)
        m_splitRatio = static_cast<double>(top) / (top + bottom);
}

void MainFrame::getMemAreas(MemAreas& areas)
{
    // Before the type bar is ready the caller's values stay as they were, so they should be
    // initialised.
    if (!m_typeBar || !m_typeBar->isReady())
        return;
    // The areas travel as bits: 4 main, 2 EEPROM, 1 configuration. A result of 5 means main and
    // configuration. setMemAreas() and memAreaBits() must use the same coding.
    const intptr_t bits = sendFrame(UM_GET_MEM_AREAS);
    areas.isConfig = (bits & 1) != 0;
    areas.isEeprom = (bits & 2) != 0;
    areas.isMain = (bits & 4) != 0;
}

void MainFrame::setMemAreas(bool isMain, bool isEeprom, bool isConfig)
{
    const uintptr_t bits = (isMain ? 4u : 0u) | (isEeprom ? 2u : 0u) | (isConfig ? 1u : 0u);
    sendFrame(UM_SET_MEM_AREAS, bits);
}

void MainFrame::setMemAreas(const MemAreas& areas) { setMemAreas(areas.isMain, areas.isEeprom, areas.isConfig); }

// The widget pointer travels back as the message's integer result. Any non-zero n counts as 1.
QWidget* MainFrame::getEditorWnd(int n) { return reinterpret_cast<QWidget*>(sendFrame(UM_GET_EDITOR, n != 0 ? 1 : 0)); }

void MainFrame::loadPortOptions() { m_options.load(true); }

// The flag is kept twice: the atomic member answers editorsFrozen(), and the static one in CHexWnd
// applies to the editors as a class.
void MainFrame::FreezeEditors(bool frozen)
{
    m_frozen = frozen;
    CHexWnd::setFrozen(frozen);
}

uint16_t MainFrame::GetProgrammerSerial() const
{
    // The low byte comes first: bytes 0x34, 0x12 give 0x1234.
    return static_cast<uint16_t>(g_link.g_versionRecord[0] | (g_link.g_versionRecord[1] << 8));
}

std::string MainFrame::currentDeviceName() const
{
    const char* name = devCtx().devName;
    // Device names are held in code page 1251 and need converting for the UTF-8 text used here; a
    // missing name gives an empty string.
    return name ? cp1251ToUtf8(name) : std::string();
}

// The null-terminated lists set the check order: main at 0, EEPROM or boot code at 1,
// configuration at 2. setupTypeBar() enables checks by these indices.
void MainFrame::showProcessOnBar()
{
    const bool boot = devCtx().isBootloader;
    static const char* const withEeprom[] = {"Main ", "EEPROM", "Configuration", nullptr};
    static const char* const withBoot[] = {"Main ", "Bootcode space", "Configuration", nullptr};
    m_typeBar->setupBar(translate("Process on:"), boot ? withBoot : withEeprom);
    m_secureKeyForm = false;
}

void MainFrame::showSecureKeyBar()
{
    static const char* const names[] = {"Use secure key", nullptr};
    m_typeBar->setupBar(nullptr, names);
    m_typeBar->setFirstCheck(pref196Security != 0);
    // Tells memAreaBits() that the bar holds no area checks now; showProcessOnBar() clears it
    // again.
    m_secureKeyForm = true;
}

void MainFrame::setupTypeBar(const MemAreas& areas)
{
    if (!m_typeBar->isReady())
        return;
    // The two forms have different controls, so the old ones are removed before either is built.
    m_typeBar->destroyControls();
    const DeviceContext& dev = devCtx();
    IProgrammerSession& session = programmerSession();
    if (dev.devClass != 2) {
        showProcessOnBar();
        const bool additional = session.hasAdditionalArea();
        const bool config = session.hasConfig();
        m_typeBar->setVisible(additional || config);
        // The second check needs an additional area and also encUnits of 0; otherwise it is shown
        // but cannot be used.
        m_typeBar->enableCheck(1, additional && dev.encUnits == 0);
        m_typeBar->enableCheck(2, config);
        m_typeBar->setChecks(areas.isMain, areas.isEeprom, areas.isConfig);
    } else {
        showSecureKeyBar();
        m_typeBar->setVisible(true);
    }
}

intptr_t MainFrame::memAreaBits()
{
    if (m_secureKeyForm)
        return 4;  // the secure-key form covers the main area only
    int config = 0, eeprom = 0, main = 0;
    // The arguments run configuration, EEPROM, main, the reverse of setChecks(); mixing them up
    // would swap two areas.
    m_typeBar->getChecks(config, eeprom, main);
    return (main ? 4 : 0) | (eeprom ? 2 : 0) | (config ? 1 : 0);
}

void MainFrame::updateTitle()
{
    // Without a document manager the title uses FMT_AUTO, and without a document an empty name.
    const unsigned format = docManager() ? docManager()->options().format : FMT_AUTO;
    setWindowTitle(QString::fromStdString(frameTitle(m_doc ? m_doc->GetTitle() : std::string(), format)));
}

// Refreshes each row by its type: a CHexView, else a CHexWnd, else a plain repaint for a
// placeholder. An empty row fails both casts and the last test, so it is skipped.
void MainFrame::updateViews()
{
    for (QWidget* row : m_views) {
        if (auto* view = qobject_cast<CHexView*>(row))
            view->onUpdate();
        else if (auto* editor = qobject_cast<CHexWnd*>(row))
            editor->refresh(-1);
        else if (row)
            row->update();
    }
}
