/*
 * Brings the programmer link and the device library up in a fixed order, and later swaps the
 * library when the model changes. startUp() reads the pseudo-options into g_state, opens the port,
 * asks for the version, and lets the answer choose the library that is loaded; only then can a
 * chip be selected and its fields copied to the link. reloadLibrary() repeats the library part
 * while carrying the current device and its configuration across. Both work on the shared g_link
 * and devCtx(), and both finish the selection with syncLinkDeviceFields(). Process ends go through
 * a hook that may return, hence the return after each one.
 */
#include "link/start_up.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "buffers/checksums.h"
#include "buffers/device_context.h"
#include "common/hooks.h"
#include "common/lang.h"
#include "common/messages.h"
#include "common/named_pipe.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "common/trace_log.h"
#include "common/um_codes.h"
#include "devdb/dev_library.h"
#include "devdb/devdb_context.h"
#include "devdb/devdb_hooks.h"
#include "devdb/ext_base.h"
#include "devdb/html_list.h"
#include "devdb/name_case.h"
#include "devdb/par_base.h"
#include "devdb/settip.h"
#include "link/device_fields.h"
#include "link/link_context.h"
#include "link/link_control.h"
#include "link/link_hooks.h"
#include "link/module_upload.h"
#include "link/port_choice.h"
#include "link/port_scan.h"
#include "link/request_queue.h"
#include "link/start_hooks.h"
#include "platform/settings_backend.h"

namespace {

StartUpState g_state;
ISettingsBackend* g_settings = nullptr;

// Capital Windows-1251 letters for A-Z in a Cyrillic spelling.
constexpr uint8_t kCyrillic[26] = {0xC0, 0xC1, 0xD6, 0xC4, 0xC5, 0xD4, 0xC6, 0xD5, 0xC8, 0xC6, 0xCA, 0xCB, 0xCC,
                                   0xCD, 0xCE, 0xCF, 0xDF, 0xD0, 0xD1, 0xD2, 0xD3, 0xC2, 0xC2, 0xD5, 0xD3, 0xC7};

// Lower-case letters are raised first because the table is indexed by capitals. Digits and other
// bytes are copied as they are, so the length never changes.
std::string cyrillicSpelling(const std::string& name)
{
    std::string out = name;
    for (char& c : out) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 'a' && u <= 'z')
            u = static_cast<unsigned char>(u - 'a' + 'A');
        if (u >= 'A' && u <= 'Z')
            c = static_cast<char>(kCyrillic[u - 'A']);
    }
    return out;
}

void endProcess(int code) { startHooks().exitProcess(code); }

// A box that ends the start-up: exit code 1.
void failBox(const std::string& text)
{
    hooks().showBox(text, MB_ICONERROR);
    endProcess(1);
}

void fatal(const std::string& text)
{
    // The fatal box of the foundation, but through the process end hook.
    hooks().showBox("qm505/qm401" + text, 0);
    endProcess(1);
}

// Opens and loads a model's library with its name tables and marks; the
// device index's load result.
int loadModelLibrary(const std::string& path)
{
    // The name tables and marks are built only from an index that loaded; the path is recorded
    // even when loading failed.
    int r = loadDevBase();
    if (r == 0) {
        buildNameTables();
        markModules();
    }
    linkDeviceFields().moduleLibraryPath = path;
    return r;
}

// Finds the first device whose name matches without regard to case. With SEL_BY_GROUP the
// manufacturer and type names are first turned into group indexes, by exact comparison, and these
// must match the record too. Returns the device index or -1.
int findChipByName(const char* name, const char* manuf, const char* type, int flags)
{
    int manufIndex = -1;
    int typeIndex = -1;
    if ((flags & SEL_BY_GROUP) && manuf && type) {
        for (int m = 0;; ++m) {
            const char* g = getGroupName(0, m);
            if (!g)
                break;
            if (std::strcmp(g, manuf) == 0) {
                manufIndex = m;
                break;
            }
        }
        if (manufIndex >= 0)
            for (int t = 0;; ++t) {
                const char* g = getGroupName(1, t);
                if (!g)
                    break;
                if (std::strcmp(g, type) == 0) {
                    typeIndex = t;
                    break;
                }
            }
    }
    // If either group name is not in this library, the search falls back to the device name alone
    // instead of failing.
    const bool byGroup = (flags & SEL_BY_GROUP) && manufIndex >= 0 && typeIndex >= 0;
    for (int i = 0; i < devCount(); ++i) {
        const DevRecord* r = devRecordAt(i);
        if (!r || !equalsNoCase1251(devNameOf(*r), name))
            continue;
        if (!byGroup || (r->manuf == manufIndex && r->type == typeIndex))
            return i;
    }
    return -1;
}

// Low byte first: record bytes 0x34, 0x12 give 0x1234, which is 4660.
int readVersionSerial()
{
    return g_link.g_versionRecord[0] | (g_link.g_versionRecord[1] << 8);
}

} // namespace

StartUpState& startUpState() { return g_state; }

// Also forgets the settings store, so isLinkUnset() answers true until setStartUpSettings() is
// called again.
void resetStartUpState()
{
    g_state = StartUpState();
    g_settings = nullptr;
}

// "tm_mul:" must begin the argument, while the other two markers are accepted anywhere in it.
bool isPseudoOption(const char* arg)
{
    if (!arg)
        return false;
    return std::strncmp(arg, "tm_mul:", 7) == 0 || std::strstr(arg, "html:") || std::strstr(arg, "script:");
}

int parsePseudoOptions(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!arg)
            continue;
        if (std::strncmp(arg, "tm_mul:", 7) == 0) {
            // Zero and negative values would make every wait end at once.
            const long v = std::strtol(arg + 7, nullptr, 10);
            // strtol stops at the first non-digit and gives 0 for no number, so "tm_mul:3x" sets 3
            // and "tm_mul:x" leaves the multiplier alone. 99999 is the largest value taken.
            if (v > 0 && v < 100000)
                g_link.tm_mul = static_cast<int>(v);
        }
        if (std::strstr(arg, "html:")) {
            const char* model = std::strlen(arg) > 5 ? arg + 5 : "";
            g_state.htmlMode = true;
            if (std::strstr(model, "401")) {
                g_state.htmlModel = "401";
                g_state.htmlLibModel = 1;
            } else if (std::strstr(model, "505")) {
                g_state.htmlModel = "505";
                g_state.htmlLibModel = 0;
            } else {
                // Any other model text is an error, because the HTML list needs to know which
                // library to open.
                hooks().showBox("html: param error (html:401 or html:505 )", MB_ICONERROR);
                endProcess(1);
                return -1;
            }
        }
        if (std::strstr(arg, "script:"))
            g_state.scriptText = std::strlen(arg) > 7 ? arg + 7 : "";
    }
    return 0;
}

// With cont set a failure is only reported and the result is still true, so the return value tells
// whether to go on, not whether the library loaded.
bool libLoadError(int code, bool cont)
{
    const char* text = nullptr;
    switch (code) {
    case -1: text = "File error during loading device library"; break;
    case -2: text = "Device library is old or invalid"; break;
    case -3: text = "No enough memory"; break;
    default: return true;
    }
    if (cont) {
        Report(-1, REPORT_ERROR, "%s", translate(text));
        return true;
    }
    fatal(translate(text));
    return false;
}

// The pointer is borrowed: nothing here deletes it, so the backend must outlive its use by
// isLinkUnset().
void setStartUpSettings(ISettingsBackend* backend) { g_settings = backend; }

bool isLinkUnset()
{
    if (!g_settings)
        return true;
    return !g_settings->exists("", "linkUsbCom");
}

// Sets only devCtx().devIndex; startUp() calls settip() afterwards to act on the new index.
void selectLastChip(const std::string& name)
{
    const std::string wanted = name.empty() ? "155RE3" : name;
    int i = findDevice(wanted.c_str());
    if (i < 0)
        i = findDevice(cyrillicSpelling(wanted).c_str());
    // Index 15 needs at least 16 devices: a count of 16 selects 15, a count of 15 selects 0.
    if (i < 0)
        i = devCount() > 15 ? 15 : 0;
    devCtx().devIndex = i;
}

int selectChipByName(const char* name, const char* manuf, const char* type, int flags)
{
    if (!name)
        return -1;
    const int i = findChipByName(name, manuf, type, flags);
    if (i < 0)
        return -1;
    // The index changes only after a successful search, so a failed call leaves the current device
    // selected.
    devCtx().devIndex = i;
    if (flags & SEL_KEEP_FILE)
        return 0;
    // The old file name belonged to the previous device, so it is cleared unless the caller passed
    // SEL_KEEP_FILE.
    startHooks().setMainFileName("");
    return 0;
}

// Copies the fields rather than sharing them, so it has to run again after each change of device
// or library; startUp() and reloadLibrary() both do so.
void syncLinkDeviceFields()
{
    LinkDeviceFields& f = linkDeviceFields();
    const DeviceContext& d = devCtx();
    f.moduleName.assign(reinterpret_cast<const char*>(d.devRecord.data()), d.devRecord.size());
    f.size = d.devSize;
    f.hasIdentDescr = d.identInfo != nullptr;
    // Cleared first, so a device without a descriptor does not inherit the identifiers of the one
    // before.
    f.idents.clear();
    if (d.identInfo) {
        // The count byte and the ten ident bytes of the descriptor; a larger
        // count reads no further.
        const int n = std::min<int>(d.identInfo[0], 11);
        f.idents.assign(d.identInfo + 1, d.identInfo + 1 + n);
    }
    f.deviceClass = static_cast<int>(d.devClass);
    f.paramText = d.paramText;
    f.deviceName = d.devName ? d.devName : "";
    f.moduleLibraryPath = devLibraryPath();
}

// Saves what identifies the current device, exchanges the library, then looks the device up again
// by name, since its index may differ in the new library. An installed double replaces the whole
// procedure.
int reloadLibrary(int model)
{
    if (linkServiceDoubles().reloadLibrary)
        return linkServiceDoubles().reloadLibrary(model);
    DeviceContext& d = devCtx();

    // Must come before g_programmerModel changes: the parameter file name is derived from the
    // model whose parameters were edited.
    if (paramsChanged())
        writeParFile(getParFileName(g_link.g_programmerModel));

    std::string name;
    std::string manuf;
    std::string type;
    bool haveGroups = false;
    // Name, manufacturer and type are copied into strings while the old library is still open,
    // because the search after the exchange needs them.
    if (const DevRecord* r = devRecordAt(d.devIndex)) {
        name = std::string(devNameOf(*r)).substr(0, 40);
        const char* m = getGroupName(0, r->manuf);
        const char* t = getGroupName(1, r->type);
        // Group names of up to 126 characters are used (126 + 2 is below 129). If either is
        // missing or longer, the later search goes by device name only.
        if (m && t && std::strlen(m) + 2 < 129 && std::strlen(t) + 2 < 129) {
            manuf = m;
            type = t;
            haveGroups = true;
        }
    }

    FILE* cfg = nullptr;
    const std::size_t cfgSize = d.cfgBuf.size();
    // The configuration bytes are parked in a temporary file across the exchange. If that file
    // cannot be created or fully written, the reload carries on without restoring them.
    if (d.hasConfig && cfgSize != 0) {
        cfg = std::tmpfile();
        if (cfg && std::fwrite(d.cfgBuf.data(), 1, cfgSize, cfg) != cfgSize) {
            std::fclose(cfg);
            cfg = nullptr;
        }
    }

    reloadBegin();
    closeDevLibrary();
    g_link.g_programmerModel = model;
    const std::string path = startHooks().libraryPath(model != 0 ? 1 : 0);
    openDevLibrary(path);
    const int loaded = loadModelLibrary(path);
    // cont is true here, so a bad library is reported but does not end a running program; the
    // failure shows up below as j = -1.
    libLoadError(loaded, true);

    const int j = loaded == 0 ? findChipByName(name.c_str(), manuf.c_str(), type.c_str(),
                                               haveGroups ? SEL_BY_GROUP | SEL_KEEP_FILE : 0)
                              : -1;
    // A match by name alone may be another maker's part, so the file name is dropped; with group
    // names known it is kept.
    if (j >= 0 && !haveGroups)
        startHooks().setMainFileName("");
    reloadSelect(j);

    if (cfg) {
        // Restored only for a device that was found and whose configuration buffer has the same
        // size; otherwise the bytes would not fit its layout. This follows reloadSelect(), which
        // makes the device current.
        if (j >= 0 && d.cfgBuf.size() == cfgSize) {
            std::rewind(cfg);
            if (std::fread(d.cfgBuf.data(), 1, cfgSize, cfg) != cfgSize)
                g_traceLog.printf("reloadLibrary() configuration not restored\n");
        }
        std::fclose(cfg);
    }
    syncLinkDeviceFields();

    if (j < 0) {
        // Another device type must not take over a running exchange.
        hooks().postMainFrame(UM_CHIP_CHANGED, 0, 0);
        // A library that failed to load says nothing about the device, so the unknown-device
        // report is kept for one that did load.
        if (loaded == 0)
            Report(-1, REPORT_ERROR, translateFormat("Unknown device: %s"), name.c_str());
        return -1;
    }
    return 0;
}

// Runs the whole sequence once. Each early return follows a requested process end, and the later
// steps rely on all earlier ones having succeeded.
void startUp(int argc, char** argv)
{
    if (parsePseudoOptions(argc, argv) != 0)
        return;
    // Scan mode lists the ports and ends with exit code 1, before any port is opened for work.
    if (g_scanMode) {
        scanPorts();
        endProcess(1);
        return;
    }
    // A port named on the command line is the one to use, first start or not:
    // gang instances started together would otherwise each take the first
    // free programmer instead of their own.
    if (isLinkUnset() && g_cmdLinePort.empty())
        autoDetect();

    g_traceLog.printf("---START---\n");
    // The packet pool must exist before the port is opened and the first query is sent.
    if (initPacketPool() == 0) {
        fatal(translate("No enough memory"));
        return;
    }

    // A failed open is fatal only in console mode with a port named on the command line. Otherwise
    // start-up goes on, and a missing programmer is handled after the version query.
    if (openPortInWorker() < 0 && g_consoleMode && !g_cmdLinePort.empty()) {
        char text[160];
        std::snprintf(text, sizeof text, "Open port error: %s", g_cmdLinePort.c_str());
        if (isGangMode())
            g_traceLog.printf("%s\n", text);
        else
            hooks().conPrint(text);
        endProcess(1);
        return;
    }

    // The result of this first query is not used; the model comes from the call that follows.
    linkHooks().RunOperationSync([] { return getVersion(); });
    int v = getVersion();
    g_link.g_programmerModel = v;
    g_traceLog.printf("Prgmr 0=%d\n", v);

    if (startHooks().frameExists())
        startHooks().loadPortOptions();

    // With no answer, model 1 is assumed so that a library can still be opened, and noProgrammer
    // remembers that the model is only an assumption.
    if (v == -1) {
        g_link.g_programmerModel = 1;
        g_state.noProgrammer = true;
        g_traceLog.printf("Prgmr 2=%d isNoPrg=%d\n", g_link.g_programmerModel, 1);
    }
    // The hook reads g_link at each call, so it also reports the model set by a later
    // reloadLibrary().
    devdbHooks().programmerModel = [] { return g_link.g_programmerModel; };

    // The HTML option overrides the programmer's answer. Otherwise library 0 is taken only for a
    // programmer that really answered 0; each other case uses library 1.
    int libModel = g_state.htmlMode ? g_state.htmlLibModel
                                    : (g_link.g_programmerModel == 0 && !g_state.noProgrammer ? 0 : 1);
    const std::string path = startHooks().libraryPath(libModel);
    if (!openDevLibrary(path)) {
        failBox(translate("Device Database loading error"));
        return;
    }
    if (!libLoadError(loadModelLibrary(path), false))
        return;

    // The list needs only the loaded library, so this mode ends before a chip is selected. A
    // negative count means failure and exit code 1.
    if (g_state.htmlMode) {
        const int count = writeHtmlList(g_state.htmlModel);
        if (count >= 0) {
            char text[1200];
            std::snprintf(text, sizeof text, "Input file:\t\t%s\nOutput file\t%s\nMLB entry count:\t%d", path.c_str(),
                          "html/ardolist", count);
            hooks().showBox(text, MB_ICONINFORMATION);
        }
        endProcess(count >= 0 ? 0 : 1);
        return;
    }

    loadExtBase();

    // The order matters: the index is chosen, settip() applies it, the buffer is then filled using
    // the context's size and blank byte, and the link fields are copied last.
    selectLastChip(chipType);
    settip(true);
    DeviceContext& d = devCtx();
    bfill(0, d.devSize, d.blankByte, 0);
    syncLinkDeviceFields();

    linkHooks().RunOperationSync([] {
        resetLink();
        return 0;
    });

    // In gang mode the pipe receives the serial number with a leading space, such as " 4660", or
    // "No connect" when no programmer answered.
    if (isGangMode() && g_pipe) {
        char text[32];
        if (g_state.noProgrammer)
            std::snprintf(text, sizeof text, "No connect");
        else
            std::snprintf(text, sizeof text, " %d", readVersionSerial());
        g_pipe->sendSn(text);
    }

    startHooks().setActionAvailable(7, devCtx().testVectorCount > 0);

    // The action has to be in the list before the message that runs autoprogramming is sent.
    // Without a main frame the script text is ignored.
    if (!g_state.scriptText.empty() && startHooks().frameExists()) {
        startHooks().appendAdvancedAction(4);
        hooks().sendMainFrame(UM_RUN_AUTOPROG, 0, 0);
    }
}
