/*
 * Runs the device commands behind the menus and the autoprogramming sequence. Commands go through
 * commandEngine(), which is either a replacement set from outside or the default that forwards to
 * the free functions, and most leave their outcome in the shared result(), where 0 means success.
 * runAutoprog relies on that code to stop at the first failing step. Per-device availability
 * flags, the file names and the last load range live in g_cmd; initDeviceCmds has to run after a
 * device change so that the flags match the device.
 */
#include "engine/command_layer.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "buffers/block_file.h"
#include "buffers/data_exch.h"
#include "buffers/device_context.h"
#include "buffers/jedec.h"
#include "common/file_helpers.h"
#include "common/hooks.h"
#include "common/lang.h"
#include "common/messages.h"
#include "common/prg_command.h"
#include "common/settings_vars.h"
#include "common/trace_log.h"
#include "common/um_codes.h"
#include "devdb/dev_library.h"
#include "devdb/devdb_hooks.h"
#include "engine/device_ops.h"
#include "engine/engine_context.h"
#include "engine/misc_write.h"
#include "engine/op_shared.h"
#include "engine/selections.h"
#include "link/device_fields.h"
#include "link/link_control.h"
#include "link/start_hooks.h"
#include "link/start_up.h"

// Counts the runs of runSimpleAutoprog that ended without an error; resetCommandLayer sets it back
// to 0.
int g_autoprogPassCount = 0;

namespace {

// Action ids 0 to 10 have an availability flag. This is also the number of steps in the plain
// autoprogramming sequence, which runs them in id order.
constexpr int kActions = 11;

struct CommandState {
    std::string mainFileName;
    std::string eepromFileName;
    // The range of the last successful load that was not for second memory; cmdReload takes its
    // defaults from it.
    FileRange kept;
    std::array<bool, kActions> available{};
    CommandState() { available.fill(true); }
};

CommandState g_cmd;
ICommandEngine g_defaultEngine;
// Null selects g_defaultEngine. The pointer is not owned, so a replacement must stay alive until
// it is unset.
ICommandEngine* g_engine = nullptr;

// Maps an action id to its user option. Action 5 has no case here, so these default hooks report
// it as off.
bool defaultActionOn(int id)
{
    switch (id) {
    case 0: return aprgErDev != 0;
    case 1: return aprgBlankCheck != 0;
    case 2: return aprgReloadFile != 0;
    case 3: return aprgDataFitCheck != 0;
    case 4: return aprgProgram != 0;
    case 6: return aprgCmp != 0;
    case 7: return aprgCheckTest != 0;
    case 8: return aprgProtection != 0;
    case 9: return aprgEncrypt != 0;
    case 10: return aprgSecret != 0;
    default: return false;
    }
}

CommandHooks makeHooks()
{
    CommandHooks h;
    h.isAutoprogActionOn = defaultActionOn;
    // Without an installed list the advanced sequence has no steps; the -1 id matches no action.
    h.advancedCount = [] { return 0; };
    h.advancedId = [](int) { return -1; };
    return h;
}

CommandHooks g_hooks = makeHooks();

// A reference into the engine context, so assigning to result() changes the code that all users of
// that context see.
int& result() { return engineCtx().opResultCode; }

DeviceContext& dev() { return devCtx(); }
// The erase kind is bits 5-7 of the option word, left unshifted: 0x20 to 0xE0, or 0 when the
// device has none.
int eraseKind() { return dev().optionWord & 0xE0; }
int devClass() { return static_cast<int>(dev().devClass); }
bool hasProtection() { return devClass() == 1 && (dev().optionWord & 0x600) != 0; }
bool hasSecretBits() { return (dev().optionWord & 3) != 0; }

// One-byte operands for miscwr, which takes a pointer to its data; being constants, they need a
// name to have an address.
const uint8_t kOne = 1;
const uint8_t kAll = 0xFF;

void refreshViews() { hooks().postMainFrame(UM_REFRESH_VIEWS, 0, 0); }

void reportNoReloadFile() { Report(-1, REPORT_ERROR, "%s", translate("File to reload not selected")); }

// Carries out one autoprogramming step. Each branch leaves its outcome in result(), directly or
// through the cmd function it calls; an id without a branch does nothing and keeps the 0 that
// runAutoprog has set.
void runAction(int id)
{
    ICommandEngine& e = commandEngine();
    EngineContext& ctx = engineCtx();
    switch (id) {
    case 0: {
        // The erase kind picks the selection: a range erase reads its block numbers.
        uint8_t* data = eraseExec().selection(eraseKind()).target();
        // A selection without a target of its own falls back to the sector selection.
        result() = e.miscwr(MISC_ERASE, data ? data : ctx.sectorSel.data(), true);
        break;
    }
    case 1: cmdBlankCheck(); break;
    case 2:
        // Reporting failure here makes runAutoprog stop, so later steps do not program stale data,
        // and the views are not refreshed for nothing.
        if (g_cmd.mainFileName.empty()) {
            reportNoReloadFile();
            result() = -1;
        } else {
            cmdReload(-1, -1);
            hooks().sendMainFrame(UM_REFRESH_VIEWS, 0, 0);
        }
        break;
    case 3: cmdDataFitCheck(); break;
    case 4: cmdProgramDevice(); break;
    case 5: result() = e.miscwr(MISC_CONFIG, ctx.configSel.data(), true); break;
    case 6: cmdCompareDevice(); break;
    case 7: cmdCheckTestVectors(); break;
    case 8: result() = e.miscwr(MISC_PROTECT, ctx.protectSel.data(), false); break;
    case 9: cmdProgramEncrypt(); break;
    case 10:
        // Class 2 devices take the same selection as lock bits instead of secret bits.
        result() = e.miscwr(devClass() == 2 ? MISC_LOCK_BITS : MISC_SECRET, ctx.secretSel.data(), false);
        break;
    default: break;
    }
}

} // namespace

// --- the default engine ------------------------------------------------------

int ICommandEngine::programDevice(long from, long to) { return ::programDevice(from, to); }
int ICommandEngine::readDevice(long from, long to) { return ::readDevice(from, to); }
int ICommandEngine::compareDevice(long from, long to) { return ::compareDevice(from, to); }
int ICommandEngine::blankCheck() { return ::blankCheck(); }
int ICommandEngine::dataFitCheckDevice() { return ::dataFitCheckDevice(); }
int ICommandEngine::checkTestVectors() { return ::checkTestVectors(); }
int ICommandEngine::readIdents() { return ::readIdents(); }
int ICommandEngine::miscwr(int op, const uint8_t* data, bool interactive) { return ::miscwr(op, data, interactive); }
void ICommandEngine::editSecretParams() { ::editSecretParams(secrExec()); }
void ICommandEngine::editProtectParams() { ::editProtectParams(protExec()); }
void ICommandEngine::resetSelections(int kind) { ::resetSelections(kind); }
void ICommandEngine::clampMain(long& from, long& to) { ::clampRange(getExch(0), from, to); }
int ICommandEngine::fileLoadSave(uint32_t memType, int init, uint32_t from, uint32_t end, uint32_t offset,
                                 const std::string& path, const char* mode, uint32_t format)
{
    return ::fileLoadSave(memType, init, from, end, offset, path, mode, format);
}
int ICommandEngine::saveFuseFile(const std::string& name, const FileRange& range) { return ::saveFuseFile(name, range); }
int ICommandEngine::loadEepromFile(const std::string& name) { return ::loadEepromFile(name); }
void ICommandEngine::applyDataMask() { ::applyDataMask(); }
void ICommandEngine::resetLink() { ::resetLink(); }

void setCommandEngine(ICommandEngine* engine) { g_engine = engine; }

ICommandEngine& commandEngine() { return g_engine ? *g_engine : g_defaultEngine; }

CommandHooks& commandHooks() { return g_hooks; }

// Puts back the default engine and hooks, forgets the file names and marks all actions available.
// Anything set through setCommandEngine or commandHooks() has to be set again afterwards.
void resetCommandLayer()
{
    g_cmd = CommandState();
    g_engine = nullptr;
    g_hooks = makeHooks();
    g_autoprogPassCount = 0;
}

void installCommandLayer()
{
    // On a device reset the action flags and selections are renewed first, then the link's device
    // fields.
    devdbHooks().perDeviceReset = [] {
        initDeviceCmds();
        syncLinkDeviceFields();
    };
    startHooks().setMainFileName = setMainFileName;
    startHooks().setActionAvailable = setActionAvailable;
}

// --- capabilities -------------------------------------------------------------

bool hasConfig() { return dev().hasConfig != 0; }
bool hasAdditionalArea() { return dev().encUnits != 0 || dev().eeprSz != 0; }
bool isAutoprogAdv() { return optAutoprogAdv != 0; }
bool isJedecDevice() { return devClass() >= 8; }

// --- commands -------------------------------------------------------------------

void cmdReadDevice()
{
    result() = commandEngine().readDevice(-1, -1);
    // The file name is dropped whatever the read returned, so a later cmdReload reports that no
    // file is selected until one is loaded or named again.
    g_cmd.mainFileName.clear();
    refreshViews();
}

void cmdProgram(long from, long to)
{
    // clampMain changes both bounds in place, so it must come before the call that uses them.
    // cmdRead and cmdCompare pass their bounds on as given.
    commandEngine().clampMain(from, to);
    result() = commandEngine().programDevice(from, to);
}

void cmdProgramDevice() { cmdProgram(-1, -1); }
void cmdRead(long from, long to) { result() = commandEngine().readDevice(from, to); }
void cmdCompare(long from, long to) { result() = commandEngine().compareDevice(from, to); }
void cmdCompareDevice() { result() = commandEngine().compareDevice(-1, -1); }
void cmdBlankCheck() { result() = commandEngine().blankCheck(); }
void cmdDataFitCheck() { result() = commandEngine().dataFitCheckDevice(); }
void cmdCheckTestVectors() { result() = commandEngine().checkTestVectors(); }
void cmdIdents() { result() = commandEngine().readIdents(); }

void cmdProgramEncrypt() { result() = commandEngine().miscwr(MISC_ENCRYPT, dev().secondMem.data(), true); }
void cmdPowerOff() { result() = commandEngine().miscwr(MISC_POWER_OFF, &kOne, false); }
void cmdUnprotectAll() { result() = commandEngine().miscwr(MISC_UNPROTECT, &kAll, false); }

// Runs the self-test as device 0 and then goes back to the current device. The outcome is returned
// and not stored in result().
int cmdSelfTest()
{
    DeviceContext& d = dev();
    const int index = d.devIndex;
    d.devIndex = 0;
    int r;
    // Without device 0's module name the test would run under another type:
    // a failed read is a failure, not a pass.
    if (readDevRecord(0, d.devRecord.data(), d.devRecord.size()) != 0) {
        r = -1;
    } else {
        // The length is given explicitly, so the name takes the whole record, including any zero
        // bytes in it.
        linkDeviceFields().moduleName.assign(reinterpret_cast<const char*>(d.devRecord.data()), d.devRecord.size());
        r = commandEngine().miscwr(MISC_SELF_TEST, d.devRecord.data(), true);
    }
    // The index, the record and the module name were all replaced for the test, so all three are
    // restored, also after a failed read.
    d.devIndex = index;
    readDevRecord(index, d.devRecord.data(), d.devRecord.size());
    linkDeviceFields().moduleName.assign(reinterpret_cast<const char*>(d.devRecord.data()), d.devRecord.size());
    return r;
}

void cmdProgramSecret() { commandEngine().editSecretParams(); }
void cmdProgramProtect() { commandEngine().editProtectParams(); }
void doProgramLockBits() { result() = commandEngine().miscwr(MISC_LOCK_BITS, engineCtx().secretSel.data(), false); }
void doProgramProtect() { result() = commandEngine().miscwr(MISC_PROTECT, engineCtx().protectSel.data(), false); }
void doUnprotectAll() { result() = commandEngine().miscwr(MISC_UNPROTECT, &kAll, false); }
void doProgramSecret() { commandEngine().miscwr(MISC_SECRET, engineCtx().secretSel.data(), false); }
void doProgramSecretAll() { commandEngine().miscwr(MISC_SECRET, &kAll, false); }

// --- command states ---------------------------------------------------------------

bool isCmdEnabled(unsigned id)
{
    // Ids outside this range belong to other commands and stay enabled, as do ids inside it that
    // have no case below.
    if (id < 32776 || id > 32829)
        return true;
    const DeviceContext& d = dev();
    switch (id) {
    case 32776: return devClass() != 4;
    case 32777: return hasSecretBits();
    case 32778: return eraseKind() != 0;
    case 32780: return (d.inio & 1) != 0;
    case 32784:
    case 32785: return d.eeprSz != 0;
    case 32811:
    case 32813:
    case 32814: return d.encUnits != 0;
    case 32812: return hasProtection();
    case 32815:
    case 32816: return devClass() == 2;
    case 32817: return devClass() == 7 && eraseKind() == 0;
    // Three conditions must hold: the class is not 10, bit 0x40 of inio is clear, and a class 9
    // device is a PAL device.
    case 32819: return devClass() != 10 && (d.inio & 0x40) == 0 && !(devClass() == 9 && !d.isPalDevice);
    case 32820: return hasConfig();
    case 32829: return hasAdditionalArea();
    default: return true;
    }
}

// Answers from the current device at each call, whereas isActionAvailable reads flags that
// initDeviceCmds stored and setActionAvailable may have changed since.
bool isActionSupported(int id)
{
    switch (id) {
    case 0: return eraseKind() != 0;
    case 3: return devClass() != 4;
    case 5: return hasConfig();
    case 7: return dev().testVectorCount > 0;
    case 8: return hasProtection();
    case 9:
    case 14: return dev().encUnits != 0;
    case 10: return hasSecretBits();
    default: return true;
    }
}

bool isActionAvailable(int id)
{
    // Ids without a flag, such as 14, are judged by the device directly; the check also keeps the
    // array index in range.
    if (id < 0 || id >= kActions)
        return isActionSupported(id);
    return g_cmd.available[static_cast<std::size_t>(id)];
}

void setActionAvailable(int id, bool available)
{
    if (id >= 0 && id < kActions)
        g_cmd.available[static_cast<std::size_t>(id)] = available;
}

void initDeviceCmds()
{
    // Starting from all true keeps the previous device's flags, and any changes made to them, from
    // carrying over.
    g_cmd.available.fill(true);
    setActionAvailable(0, eraseKind() != 0);
    setActionAvailable(3, devClass() != 4);
    setActionAvailable(5, hasConfig());
    setActionAvailable(8, hasProtection());
    setActionAvailable(9, dev().encUnits != 0);
    setActionAvailable(10, hasSecretBits());
    commandEngine().resetSelections(eraseKind());
}

// --- files ---------------------------------------------------------------------------

void setMainFileName(const std::string& name) { g_cmd.mainFileName = name; }
const std::string& getMainFileName() { return g_cmd.mainFileName; }
void setEepromFileName(const std::string& name) { g_cmd.eepromFileName = name; }
const std::string& getEepromFileName() { return g_cmd.eepromFileName; }
const FileRange& keptLoadRange() { return g_cmd.kept; }

int loadFile(const char* name, const FileRange& range)
{
    // A null name must be caught before the call below, which would build a std::string from it.
    if (!name)
        return -1;
    // The range's last address is inclusive while the callee takes the end after it: to = 0x0FFF
    // is passed as 0x1000.
    if (commandEngine().fileLoadSave(range.memType, range.init, range.from, range.to + 1, range.offset, name, "rb",
                                     range.format) != 0)
        return -1;
    // Only a successful load is remembered. A load into second memory changes just the EEPROM
    // name, so the main file and its range stay valid for cmdReload.
    if (range.memType != FILE_MEM_SECOND) {
        g_cmd.kept = range;
        g_cmd.mainFileName = name;
    } else if (g_cmd.eepromFileName != name) {
        g_cmd.eepromFileName = name;
    }
    return 0;
}

int loadAll(const char* name, const FileRange& range)
{
    g_traceLog.printf("loadAll\n");
    const int r = loadFile(name, range);
    // The mask is applied even when the load failed; the returned code is still that of the load.
    commandEngine().applyDataMask();
    return r;
}

int saveFile(const std::string& name, const FileRange& range)
{
    int r;
    if (isJedecDevice())
        r = commandEngine().saveFuseFile(name, range);
    else
        r = commandEngine().fileLoadSave(range.memType, 0, range.from, range.to + 1, range.offset, name, "wb",
                                         range.format & 3);
    return r != 0 ? -1 : 0;
}

void cmdReload(long from, long to)
{
    // Set first, so that the early return below already counts as a failure.
    result() = -1;
    if (g_cmd.mainFileName.empty()) {
        reportNoReloadFile();
        return;
    }
    const FileRange& k = g_cmd.kept;
    // Each bound is replaced on its own. With a kept range of 0x100-0x1FF, cmdReload(-1, 0x17F)
    // loads from 0x100 up to the end 0x180.
    const uint32_t a = from == -1 ? k.from : static_cast<uint32_t>(from);
    const uint32_t b = to == -1 ? k.to : static_cast<uint32_t>(to);
    result() = commandEngine().fileLoadSave(FILE_MEM_ALL, k.init, a, b + 1, k.offset, g_cmd.mainFileName, "rb",
                                            k.format);
    // The EEPROM file follows only after the main file has loaded, and its outcome then becomes
    // the result of the whole reload.
    if (result() == 0 && dev().eeprSz != 0 && !g_cmd.eepromFileName.empty())
        result() = commandEngine().loadEepromFile(g_cmd.eepromFileName);
}

// --- autoprogramming ---------------------------------------------------------------

void runSimpleAutoprog()
{
    // confirm returns 0 for consent; any other answer leaves before a setting is touched.
    if (confirm(translate("Are you sure ?"), 0) != 0)
        return;
    const int keptPrgConf = optPrgConf;
    optPrgConf = 0;
    g_msgFilterLevel = 1;
    runAutoprog(nullptr);
    // Both settings are put back before the result is checked, so a failed run restores them too.
    g_msgFilterLevel = 0;
    optPrgConf = keptPrgConf;
    if (result() != 0)
        return;
    ++g_autoprogPassCount;
    hooks().sendMainFrame(UM_UPDATE_STATUSBAR, 0, 0);
    hooks().sendMainFrame(UM_REFRESH_VIEWS, 0, 0);
    Report(0, REPORT_INFO, "%s", translate(" Autoprogramming done "));
}

// With a list the steps are only collected as command objects; with null they are carried out at
// once. The advanced mode takes the number and order of steps from the hooks, the plain mode runs
// ids 0 to 10.
void runAutoprog(ptrlist<IPrgCommand>* list)
{
    const bool advanced = isAutoprogAdv();
    const int n = advanced ? g_hooks.advancedCount() : kActions;
    for (int i = 0; i < n; ++i) {
        const int id = advanced ? g_hooks.advancedId(i) : i;
        // Cleared for each step, so a step that is switched off or unavailable counts as success
        // and the loop goes on.
        result() = 0;
        if (g_hooks.isAutoprogActionOn(id) && isActionAvailable(id)) {
            if (list) {
                if (IPrgCommand* c = hooks().createPrgCommand ? hooks().createPrgCommand(id) : nullptr)
                    list->push_back(c);
            } else {
                runAction(id);
            }
        }
        if (result() != 0)
            break;
    }
}

// --- about -------------------------------------------------------------------------

AboutRecord aboutText()
{
    AboutRecord a;
    const std::string banner = versionBanner();
    if (banner.empty()) {
        a.text = translate("Not connected");
    } else {
        char sn[32];
        std::snprintf(sn, sizeof sn, "SN: %d", static_cast<int>(getSerialNo()));
        a.text = banner + "\n" + versionDate() + "\n" + sn;
    }
    // Each link is a title, a description and an address, with a semicolon after every field, the
    // last one included.
    a.links = "Home page;The maker's web pages;https://www.example.com/;"
              "Downloads;Device libraries and updates;https://www.example.com/download/;"
              "Support;Mail to the support;mailto:support@example.com";
    return a;
}

void cmdAbout()
{
    // The link is reset first, so the banner and serial number that aboutText reads come from
    // after the reset.
    commandEngine().resetLink();
    AboutRecord a = aboutText();
    // The message carries the address of a local variable, so it has to be handled before this
    // call returns; a posted message would find the record gone.
    hooks().sendMainFrame(UM_ABOUT, reinterpret_cast<uintptr_t>(&a), 0);
}
