/*
 * Carries out script calls through the command layer and turns their result codes into a run
 * result. A typical slot calls begin, then chipCheck, then the operation, then stopOnFailure, with
 * opResultCode carrying the outcome between the last two. beginScript must come before the calls
 * and endScript after them, since the first saves the parameters the second restores. setChip has
 * to succeed before the slots guarded by chipCheck get past their echo. A failure is also kept in
 * m_failed, because a later operation can overwrite the shared code.
 */
#include "script/prog_exe.h"

#include <QJSValue>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "buffers/device_context.h"
#include "buffers/file_range.h"
#include "buffers/buffer_hooks.h"
#include "common/hooks.h"
#include "common/lang.h"
#include "common/named_pipe.h"
#include "common/run_mode.h"
#include "common/trace_log.h"
#include "common/um_codes.h"
#include "engine/command_layer.h"
#include "engine/engine_context.h"
#include "engine/misc_write.h"
#include "engine/op_shared.h"
#include "engine/selections.h"
#include "engine/status_out.h"
#include "script/script_exec_env.h"
#include "script/script_value.h"

namespace {

__attribute__((format(printf, 1, 2))) std::string strFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures, and it uses up its argument list, so it works on a copy and
    // leaves args for the second pass. A negative length gives an empty text.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

int& opResultCode()
{
    return engineCtx().opResultCode;
}

// A script's to of -1 is the end of the device; otherwise the command layer
// takes the address after the last one.
long endOf(int to)
{
    // A script's last address 255 becomes 256. Adding one to -1 would give 0 and lose the
    // end-of-device meaning.
    return to == -1 ? -1 : static_cast<long>(to) + 1;
}

void refreshViews()
{
    hooks().sendMainFrame(UM_REFRESH_VIEWS, 0, 0);
}

void stopScript()
{
    if (scriptExecHooks().stopScript)
        scriptExecHooks().stopScript();
}

// The "Process on:" boxes: bit 2 main, bit 1 EEPROM, bit 0 configuration.
void setMemAreas(const MemAreas& areas)
{
    if (!bufferHooks().hasMainWindow || !bufferHooks().hasMainWindow())
        return;
    // Main and configuration without EEPROM give 4 + 1 = 5.
    const uintptr_t bits = (areas.isMain ? 4u : 0u) | (areas.isEeprom ? 2u : 0u) | (areas.isConfig ? 1u : 0u);
    hooks().sendMainFrame(UM_SET_MEM_AREAS, bits, 0);
}

}  // namespace

CProgExe::CProgExe()
{
    m_selection.fill(0xFF);
}

void CProgExe::reset()
{
    m_chipSet = false;
    m_selection.fill(0xFF);
    m_savedParams.clear();
    m_modeWord = 0;
    m_failed = false;
}

void CProgExe::begin(const char* command, const std::string& echo)
{
    // The name is set before anything can fail, so that a failure is reported under this command
    // and not the one before.
    setScriptCommandName(command);
    statusLine(echo, false);
}

bool CProgExe::chipCheck()
{
    if (m_chipSet)
        return true;
    conPrint(translate("Chip is not set"));
    fail();
    return false;
}

void CProgExe::fail()
{
    // Both marks are needed: the code for those who read the engine's result, the flag because the
    // next operation may set the code back to 0.
    opResultCode() = -1;
    m_failed = true;
    stopScript();
}

void CProgExe::stopOnFailure()
{
    if (opResultCode() != 0) {
        m_failed = true;
        stopScript();
    }
}

bool CProgExe::checkProgrammer(std::string& text)
{
    (void)text;
    return !scriptDevice().versionKnown();
}

std::string CProgExe::getChip()
{
    const char* name = devCtx().devName;
    // A std::string must not be built from a null pointer, so a missing name becomes an empty one.
    return name ? std::string(name) : std::string();
}

void CProgExe::setChip(const std::string& name)
{
    const std::string shown = deviceNameForDisplay(name);
    begin("set chip", "chip = \"" + shown + "\"");
    // The lookup takes the name as the script gave it; the display form serves the echo and the
    // error text.
    const int index = scriptDevice().findDevice(name);
    if (index < 0) {
        const char* format = g_consoleMode ? "%s %s" : "%s\n%s";
        conPrint(strFormat(format, translate("Unknown chip name"), shown.c_str()));
        fail();
        return;
    }
    scriptDevice().selectDevice(index);
    m_chipSet = true;
    if (m_modeWord == 0)
        hooks().postMainFrame(UM_CHIP_CHANGED, static_cast<uintptr_t>(index), index);
}

bool CProgExe::getIsConfig()
{
    return getMemAreas().isConfig;
}

void CProgExe::setIsConfig(bool on)
{
    // The three areas travel in one message, so the current state is read first and one member
    // changed. With main alone set (4), turning configuration on sends 5.
    MemAreas areas = getMemAreas();
    areas.isConfig = on;
    setMemAreas(areas);
}

bool CProgExe::getIsEeprom()
{
    return getMemAreas().isEeprom;
}

void CProgExe::setIsEeprom(bool on)
{
    MemAreas areas = getMemAreas();
    areas.isEeprom = on;
    setMemAreas(areas);
}

bool CProgExe::getIsMain()
{
    return getMemAreas().isMain;
}

void CProgExe::setIsMain(bool on)
{
    MemAreas areas = getMemAreas();
    areas.isMain = on;
    setMemAreas(areas);
}

void CProgExe::program(int from, int to)
{
    begin("program", strFormat("program(%d,%d)...", from, to));
    if (!chipCheck())
        return;
    cmdProgram(from, endOf(to));
    stopOnFailure();
}

void CProgExe::compare(int from, int to)
{
    begin("compare", strFormat("compare(%d,%d)...", from, to));
    if (!chipCheck())
        return;
    cmdCompare(from, endOf(to));
    stopOnFailure();
}

void CProgExe::reload(int from, int to)
{
    begin("reload", strFormat("reload(%d,%d)...", from, to));
    if (!chipCheck())
        return;
    cmdReload(from, to);
    refreshViews();
    if (opResultCode() != 0) {
        conPrint(strFormat("reload(%d,%d) - err", from, to));
        m_failed = true;
        stopScript();
    }
}

void CProgExe::read(int from, int to)
{
    begin("read", strFormat("read(%d,%d)...", from, to));
    if (!chipCheck())
        return;
    cmdRead(from, endOf(to));
    // The refresh comes before the result check, so the views are also redrawn after a failed
    // read.
    refreshViews();
    stopOnFailure();
}

void CProgExe::dataFitCheck()
{
    begin("dataFitCheck", "dataFitCheck()...");
    if (!chipCheck())
        return;
    cmdDataFitCheck();
    stopOnFailure();
}

void CProgExe::blankCheck()
{
    begin("blankCheck", "blankCheck()...");
    if (!chipCheck())
        return;
    cmdBlankCheck();
    stopOnFailure();
}

void CProgExe::load(const std::string& file, int from, int to, int offset, bool init)
{
    begin("load", strFormat("load(\"%s\",0x%x,0x%x,0x%x,%s)...", file.c_str(), static_cast<unsigned>(from),
                            static_cast<unsigned>(to), static_cast<unsigned>(offset), init ? "true" : "false"));
    // last is inclusive and the file call takes last + 1. With a device size of 0x2000, a to of -1
    // gives last 0x1FFF and end 0x2000; a to of 0xFF gives end 0x100.
    uint32_t last = static_cast<uint32_t>(to);
    if (to == -1)
        last = devCtx().devSize - 1;
    // Built ahead of the chip check because both ways to fail show this line.
    const std::string failed = strFormat("load(\"%s\") - err", file.c_str());
    if (!chipCheck()) {
        statusLine(failed, false);
        return;
    }
    opResultCode() = commandEngine().fileLoadSave(FILE_MEM_ALL, init ? 1 : 0, static_cast<uint32_t>(from), last + 1,
                                                  static_cast<uint32_t>(offset), file, "rb", FMT_AUTO);
    refreshViews();
    if (opResultCode() != 0) {
        conPrint(failed);
        m_failed = true;
        stopScript();
    }
}

void CProgExe::byteArrayOperation(const char* command, const char* echo, int op, const QJSValue& value)
{
    begin(command, echo);
    if (!chipCheck())
        return;
    // Bytes the value does not supply stay 0xFF: a value of two bytes leaves the other 126 that
    // way.
    m_selection.fill(0xFF);
    CInsertCharArr sink(m_selection.data(), m_selection.size());
    enumScriptValue(sink, kScriptArrayMax, value);
    const uint8_t* data = m_selection.data();
    // A range erase without a value erases the whole device: the engine's
    // range selection says so, 128 bytes of 0xFF would name an empty range.
    const int eraseKind = devCtx().optionWord & 0xE0;
    if (op == MISC_ERASE && value.isUndefined() && eraseKind == 0x40)
        data = eraseExec().selection(eraseKind).target();
    // The engine reads through data during this call, so m_selection may be refilled only
    // afterwards.
    opResultCode() = commandEngine().miscwr(op, data, true);
    m_selection.fill(0xFF);
    stopOnFailure();
}

void CProgExe::erase(const QJSValue& value)
{
    byteArrayOperation("erase", "erase()...", MISC_ERASE, value);
}

// Fills the configuration buffer and starts no device operation, so there is no result to check.
void CProgExe::configData(const QJSValue& value)
{
    begin("setConfigData", "configData()...");
    if (!chipCheck())
        return;
    DeviceContext& d = devCtx();
    // The smaller of the device's configuration size and the buffer's real size keeps a long value
    // from writing past either.
    const std::size_t room = std::min<std::size_t>(d.cfgSize, d.cfgBuf.size());
    CInsertCharArr sink(d.cfgBuf.data(), room);
    enumScriptValue(sink, static_cast<int>(room), value);
}

void CProgExe::programProtect(const QJSValue& value)
{
    byteArrayOperation("programProtect", "programProtect()...", MISC_PROTECT, value);
}

void CProgExe::unprotectAll()
{
    begin("unprotectAll", "unprotectAll()...");
    if (!chipCheck())
        return;
    cmdUnprotectAll();
    stopOnFailure();
}

void CProgExe::programSecret(const QJSValue& value)
{
    byteArrayOperation("programSecret", "programSecret()...", MISC_SECRET, value);
}

// There is no chip check here, so a script may call this before setChip.
void CProgExe::deviceParams(const QJSValue& value)
{
    begin("deviceParams", "deviceParams()");
    CInsertPar sink;
    enumScriptValue(sink, kScriptParamsMax, value);
    g_traceLog.printf("CScrptObject0::deviceParams() params=%s\n", sink.text().c_str());
    scriptDevice().paramsFromText(sink.text());
    scriptDevice().markParamsChanged();
    stopOnFailure();
}

void CProgExe::loadEncryptArray(const std::string& file)
{
    begin("loadEncryptArray", strFormat("loadEncryptArray(%s)...", file.c_str()));
    // The size asked for is 16 bytes per unit, so 4 units make 64 bytes. The loader's answer
    // becomes the result that stopOnFailure reads.
    opResultCode() = scriptDevice().loadEncryptFile(file, static_cast<std::size_t>(devCtx().encUnits) * 16);
    refreshViews();
    stopOnFailure();
}

void CProgExe::programEncrypt()
{
    begin("programEncrypt", "programEncrypt()...");
    cmdProgramEncrypt();
    stopOnFailure();
}

void CProgExe::checkTest()
{
    begin("checkTest", "checkTest()...");
    if (!chipCheck())
        return;
    cmdCheckTestVectors();
    stopOnFailure();
}

// Clears what the previous run left: the script has to set its chip again, and an old failure code
// must not count against it. The parameters are saved before any script call can change them.
void CProgExe::beginScript()
{
    m_chipSet = false;
    m_savedParams = scriptDevice().paramsToText();
    opResultCode() = 0;
    m_failed = false;
}

// Puts the parameters back first, for failed runs too. The final status depends on runFailed, so a
// failure found by the runner has to be recorded through failRun before this call.
void CProgExe::endScript()
{
    scriptDevice().paramsFromText(m_savedParams);
    if (isGangMode() && g_pipe) {
        if (runFailed())
            g_pipe->sendErr(scriptCommandName() + " error");
        else
            g_pipe->sendCtrl("Script pass");
        g_pipe->sendNvsbl("End process");
    }
    // The mode word lasts for one run. It is cleared here and not in beginScript, because the
    // runner applies the mode before it calls beginScript.
    m_modeWord = 0;
}

// Unlike fail, this does not ask for a stop: the runner calls it when the script is no longer
// running.
void CProgExe::failRun(const std::string& command)
{
    setScriptCommandName(command);
    opResultCode() = -1;
    m_failed = true;
}

bool CProgExe::runFailed() const
{
    // The flag remembers a failure whose code was overwritten later; the code covers one that was
    // never copied into the flag.
    return m_failed || engineCtx().opResultCode != 0;
}

CProgExe& progExe()
{
    static CProgExe executor;
    return executor;
}
