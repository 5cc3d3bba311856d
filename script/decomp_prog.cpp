/*
 * Records what a script asks of the programmer as a list of actions instead of carrying it out at
 * once. Calls such as program and erase pack their arguments into a PrgCommandArgs and pass
 * through record, which gets the action from a hook and appends it to m_actions. The chip and
 * memory settings go to the notify window as messages, and configData writes straight into the
 * device context. beginScript clears the list and the failure mark, and endScript drops the
 * window.
 */
#include "script/decomp_prog.h"

#include <QJSValue>

#include <algorithm>
#include <array>

#include "buffers/device_context.h"
#include "common/hooks.h"
#include "common/prg_command.h"
#include "common/um_codes.h"
#include "script/prg_command_args.h"
#include "script/script_exec_env.h"
#include "script/script_value.h"

namespace {

// The action ids the calls become.
enum : int {
    // The values go unchanged to the createPrgCommand hook, so they must agree with what it
    // expects; 5 and 11 are not used here.
    kErase = 0,
    kBlankCheck = 1,
    kReload = 2,
    kDataFitCheck = 3,
    kProgram = 4,
    kCompare = 6,
    kCheckTest = 7,
    kProtect = 8,
    kProgramEncrypt = 9,
    kSecret = 10,
    kDeviceParams = 12,
    kRead = 13,
    kLoadEncrypt = 14,
    kLoad = 15,
};

PrgCommandArgs rangeArgs(int from, int to)
{
    PrgCommandArgs args;
    args.from = from;
    args.to = to;
    return args;
}

}  // namespace

void CDecompProg::reset()
{
    m_actions.clear();
    // Zero means no window, and notify then sends nothing.
    m_notifyWindow = 0;
    m_failed = false;
}

void CDecompProg::record(int id, const PrgCommandArgs* args)
{
    // Without a hook, or when it returns null, nothing is recorded and m_failed stays as it was.
    IPrgCommand* action = hooks().createPrgCommand ? hooks().createPrgCommand(id) : nullptr;
    if (!action)
        return;
    // args is null or points to a local of the calling method, so an action must not keep the
    // pointer beyond this call.
    action->setParams(args);
    m_actions.push_back(action);
}

void CDecompProg::recordValue(int id, const QJSValue& value)
{
    PrgCommandArgs args;
    args.hasValue = true;
    // Device parameters are gathered as text, values for the other ids as bytes.
    if (id == kDeviceParams) {
        CInsertPar sink;
        enumScriptValue(sink, kScriptParamsMax, value);
        args.paramText = sink.text();
    } else {
        std::array<uint8_t, kScriptArrayMax> bytes{};
        CInsertCharArr sink(bytes.data(), bytes.size());
        enumScriptValue(sink, kScriptArrayMax, value);
        // Only the sink.count() bytes taken from the script are passed on, not the whole
        // zero-filled array.
        args.bytes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(sink.count()));
    }
    record(id, &args);
}

void CDecompProg::notify(unsigned code, uintptr_t wParam)
{
    if (m_notifyWindow == 0 || !scriptExecHooks().sendDecomp)
        return;
    scriptExecHooks().sendDecomp(m_notifyWindow, code, wParam, 0);
}

bool CDecompProg::checkProgrammer(std::string& text)
{
    (void)text;
    return false;
}

void CDecompProg::setChip(const std::string& name)
{
    // A name that fails the check is cut at its first zero character, so "AB\0CD" becomes "AB";
    // without one it stays whole.
    const std::string bytes = isValidDeviceName(name) ? name : name.substr(0, name.find('\0'));
    // The message carries the address of a local string, so the receiver must be done with it
    // before the send returns.
    notify(UM_DECOMP_CHIP, reinterpret_cast<uintptr_t>(&bytes));
}

void CDecompProg::setIsConfig(bool on)
{
    notify(UM_DECOMP_CONFIG, on ? 1 : 0);
}

void CDecompProg::setIsEeprom(bool on)
{
    notify(UM_DECOMP_EEPROM, on ? 1 : 0);
}

void CDecompProg::setIsMain(bool on)
{
    notify(UM_DECOMP_MAIN, on ? 1 : 0);
}

void CDecompProg::program(int from, int to)
{
    const PrgCommandArgs args = rangeArgs(from, to);
    record(kProgram, &args);
}

void CDecompProg::compare(int from, int to)
{
    const PrgCommandArgs args = rangeArgs(from, to);
    record(kCompare, &args);
}

void CDecompProg::reload(int from, int to)
{
    const PrgCommandArgs args = rangeArgs(from, to);
    record(kReload, &args);
}

void CDecompProg::read(int from, int to)
{
    const PrgCommandArgs args = rangeArgs(from, to);
    record(kRead, &args);
}

void CDecompProg::dataFitCheck()
{
    record(kDataFitCheck, nullptr);
}

void CDecompProg::blankCheck()
{
    record(kBlankCheck, nullptr);
}

void CDecompProg::load(const std::string& file, int from, int to, int offset, bool init)
{
    PrgCommandArgs args = rangeArgs(from, to);
    args.offset = offset;
    args.init = init;
    args.file = file;
    record(kLoad, &args);
}

void CDecompProg::erase(const QJSValue& value)
{
    recordValue(kErase, value);
}

void CDecompProg::configData(const QJSValue& value)
{
    DeviceContext& d = devCtx();
    // The smaller of the two sizes bounds the write: a cfgSize of 16 with a 64-byte buffer leaves
    // room for 16. The data lands during the script, not when the actions run.
    const std::size_t room = std::min<std::size_t>(d.cfgSize, d.cfgBuf.size());
    CInsertCharArr sink(d.cfgBuf.data(), room);
    enumScriptValue(sink, static_cast<int>(room), value);
}

void CDecompProg::programProtect(const QJSValue& value)
{
    recordValue(kProtect, value);
}

void CDecompProg::unprotectAll()
{
    // A protection action without a value unprotects all.
    PrgCommandArgs args;
    // recordValue sets hasValue even for an empty value, so programProtect with an empty array is
    // not the same as this call.
    args.hasValue = false;
    record(kProtect, &args);
}

void CDecompProg::programSecret(const QJSValue& value)
{
    recordValue(kSecret, value);
}

void CDecompProg::deviceParams(const QJSValue& value)
{
    recordValue(kDeviceParams, value);
}

void CDecompProg::loadEncryptArray(const std::string& file)
{
    PrgCommandArgs args;
    // Only the name is recorded; the file is not opened here.
    args.file = file;
    record(kLoadEncrypt, &args);
}

void CDecompProg::programEncrypt()
{
    record(kProgramEncrypt, nullptr);
}

void CDecompProg::checkTest()
{
    record(kCheckTest, nullptr);
}

void CDecompProg::endScript()
{
    // The recorded actions stay in place; only later messages are cut off.
    m_notifyWindow = 0;
}

void CDecompProg::beginScript()
{
    m_actions.clear();
    m_failed = false;
}

void CDecompProg::failRun(const std::string& command)
{
    (void)command;
    m_failed = true;
}

CDecompProg& decompProg()
{
    // Built on first use and shared by all callers, so its state carries over from one script to
    // the next until beginScript or reset clears it.
    static CDecompProg executor;
    return executor;
}
