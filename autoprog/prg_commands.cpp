/*
 * Implements the autoprogramming actions, from their creation by id to the script text each one
 * writes. An action is filled either by the user through editParams or from a recorded call
 * through setParams, and toScript turns that state into script lines. Generated variable names are
 * numbered from counters shared by all actions, so beginScript has to run before the first
 * toScript of a build. The dialogs and the device facts come through autoprogHooks and
 * autoprogDevice.
 */
#include "autoprog/prg_commands.h"

#include <algorithm>
#include <cstdio>

#include "autoprog/autoprog_device.h"
#include "autoprog/script_builder.h"
#include "common/lang.h"
#include "common/strings.h"
#include "script/prg_command_args.h"

namespace {

// The third column is filled just for the rows whose class returns no text from toScript. The row
// without a caption must stay last, since the lookup stops there.
const PrgCommandDescr kTable[] = {
    {PRG_ERASE, "Erase Device", nullptr},
    {PRG_BLANK_CHECK, "Blank Check", "blankCheck"},
    {PRG_PROGRAM, "Program", nullptr},
    {PRG_DATA_FIT_CHECK, "Data Fit Check", "dataFitCheck"},
    {PRG_RELOAD, "Reload File", nullptr},
    {PRG_LOAD, "Load File", nullptr},
    {PRG_COMPARE, "Compare", nullptr},
    {PRG_CHECK_TEST, "Check Test Vectors", "checkTest"},
    {PRG_PROTECT, "Program Protection", nullptr},
    {PRG_PROGRAM_ENCRYPT, "Program Encrypt Array", "programEncrypt"},
    {PRG_LOAD_ENCRYPT, "Load Encrypt Array", nullptr},
    {PRG_SECRET, "Program Secret bit(s)", nullptr},
    {PRG_DEVICE_PARAMS, "Device Params", nullptr},
    {PRG_READ, "Read", nullptr},
    {-1, nullptr, nullptr},
};

constexpr const char* kIndent = "    ";
constexpr uint32_t kAllBytes = 0xFFFFFFFFu;  // a to of -1

// The format must take exactly one unsigned; the longest result used here, 0xFFFFFFFF, fits
// easily.
std::string format(const char* fmt, unsigned value)
{
    char text[32];
    std::snprintf(text, sizeof text, fmt, value);
    return text;
}

// A kept number without its leading zeros, but never without a digit:
// "000" -> "0", "00.50" -> "0.50", "05.00" -> "5.00".
std::string dropLeadingZeros(const std::string& value)
{
    std::size_t start = 0;
    // A zero goes only when a digit follows it, so "0.5" and "0x1F" stay as they are.
    while (start + 1 < value.size() && value[start] == '0' && value[start + 1] >= '0' && value[start + 1] <= '9')
        ++start;
    return value.substr(start);
}

}  // namespace

const PrgCommandDescr* prgCommandTable()
{
    return kTable;
}

const PrgCommandDescr* findPrgCommandDescr(int id)
{
    for (const PrgCommandDescr* row = kTable; row->caption; ++row)
        if (row->id == id)
            return row;
    return nullptr;
}

// Each call allocates a new action, which the caller has to take over.
IPrgCommand* createPrgCommand(int id)
{
    switch (id) {
    case PRG_ERASE:
        return new CEraseCommand;
    case PRG_RELOAD:
        return new CReloadCommand;
    case PRG_PROGRAM:
        return new CWriteCommand;
    case PRG_COMPARE:
        return new CCompareCommand;
    case PRG_PROTECT:
        return new CProtectCommand;
    case PRG_PROGRAM_ENCRYPT:
        return new CProgramEncryptCommand;
    case PRG_SECRET:
        return new CSecretCommand;
    case PRG_DEVICE_PARAMS:
        return new CDeviceParamCommand;
    case PRG_READ:
        return new CReadCommand;
    case PRG_LOAD_ENCRYPT:
        return new CLoadEncryptCommand;
    case PRG_LOAD:
        return new CLoadCommand;
    default:
        return new CPrgCommandBase(id);
    }
}

AutoprogCounters& autoprogCounters()
{
    static AutoprogCounters counters;
    return counters;
}

// --- CPrgCommandBase ---

CPrgCommandBase::CPrgCommandBase(int id)
{
    const PrgCommandDescr* row = findPrgCommandDescr(id);
    m_descr = row ? *row : PrgCommandDescr{id, nullptr, nullptr};
}

// --- erase family ---

CEraseCommandBase::CEraseCommandBase(int id, const char* function) : CPrgCommandBaseWithParam(id), m_function(function)
{
    // The byte count starts at 0, so an action nobody has edited calls its function without an
    // array, whatever these bytes hold.
    m_bytes.fill(0xFF);
    m_selection.attach(m_bytes.data());
}

// clone comes through here. A memberwise copy is not enough, because the selection is attached to
// the address of its own object's bytes.
CEraseCommandBase::CEraseCommandBase(const CEraseCommandBase& other)
    : CPrgCommandBaseWithParam(other),
      IEraseExec(other),
      m_byteCount(other.m_byteCount),
      m_selection(other.m_selection),
      m_bytes(other.m_bytes),
      m_function(other.m_function)
{
    // The copy's selection edits the copy's bytes.
    m_selection.attach(m_bytes.data());
}

void CEraseCommandBase::beginScript()
{
    autoprogCounters().arrays = 0;
}

std::string CEraseCommandBase::toScript()
{
    if (writesUnprotectAll())
        return std::string(kIndent) + "unprotectAll();\n";
    // With bytes 03 FF and a count of 2, an erase writes "var arr0=new Array(2);", "arr0[0]=0x3;",
    // "arr0[1]=0xFF;" and "erase(arr0);".
    std::string text;
    const std::string name = "arr" + std::to_string(autoprogCounters().arrays);
    if (m_byteCount > 0) {
        text += kIndent + ("var " + name + "=new Array(" + std::to_string(m_byteCount) + ");\n");
        for (uint32_t i = 0; i < m_byteCount && i < kSelectionSize; ++i)
            text += kIndent + name + "[" + std::to_string(i) + "]=" + format("0x%X", m_bytes[i]) + ";\n";
        text += kIndent + (m_function + ("(" + name + ");\n"));
    } else {
        text += kIndent + (m_function + std::string("();\n"));
    }
    // The number advances even when no array was written, so names may skip a number but do not
    // repeat within a build.
    ++autoprogCounters().arrays;
    return text;
}

// A call without a value keeps the earlier bytes and count. Longer input is cut at 128 bytes;
// after shorter input the remaining bytes keep their old values, outside the new count.
void CEraseCommandBase::setParams(const PrgCommandArgs* args)
{
    if (!args || !args->hasValue)
        return;
    const std::size_t count = std::min(args->bytes.size(), kSelectionSize);
    std::copy_n(args->bytes.begin(), count, m_bytes.begin());
    m_byteCount = uint32_t(count);
}

int CEraseCommandBase::accept(int count)
{
    // The count is in bits: 9 gives 2 bytes, 0 or less gives none, and the result stops at 128.
    m_byteCount = count > 0 ? std::min<uint32_t>(uint32_t((count + 7) / 8), kSelectionSize) : 0;
    return 0;
}

CBitSelection& CEraseCommandBase::selection(int kind)
{
    (void)kind;
    return m_selection;
}

void CEraseCommand::editParams()
{
    editEraseParams(*this);
}

// For a range erase the row count says nothing about the size of the data: 10 rows would give 2
// bytes, which are raised to 4.
int CEraseCommand::accept(int count)
{
    CEraseCommandBase::accept(count);
    // The range editor puts the first block and the block after the last
    // into bytes 0 and 1 (2 and 3 are 0); fewer bytes would erase to the end.
    if (autoprogDevice().eraseKind() == 0x40)
        setByteCount(std::max<uint32_t>(byteCount(), 4));
    return 0;
}

// The answer follows the current device, so the same action can gain or lose its parameters when
// another device is selected.
bool CEraseCommand::hasParams() const
{
    return hasEraseChoice(autoprogDevice().eraseKind());
}

std::string CEraseCommand::paramsCaption() const
{
    return translate("Erase params");
}

void CSecretCommand::editParams()
{
    editSecretParams(*this);
}

std::string CSecretCommand::paramsCaption() const
{
    return translate("Program secret params");
}

void CProtectCommand::editParams()
{
    editProtectParams(*this);
}

// Three cases: null changes nothing, a call without a value switches to unprotect-all, and a call
// with bytes fills the selection and switches back.
void CProtectCommand::setParams(const PrgCommandArgs* args)
{
    if (!args)
        return;
    if (!args->hasValue) {
        m_unprotectAll = 1;
        return;
    }
    CEraseCommandBase::setParams(args);
    m_unprotectAll = 0;
}

// Accepting a selection cancels an earlier unprotect-all, so the last choice made in the editor
// wins.
int CProtectCommand::accept(int count)
{
    CEraseCommandBase::accept(count);
    m_unprotectAll = 0;
    return 0;
}

// The selected bytes and their count stay stored, but toScript ignores them while the flag is set.
int CProtectCommand::acceptAll()
{
    m_unprotectAll = 1;
    return 0;
}

std::string CProtectCommand::paramsCaption() const
{
    return translate("Program protection params");
}

// --- address actions ---

std::string CAddrLengthCommandBase::toScript()
{
    // The typed texts go into the script unchanged. An empty start and an end of "0x1FF" give
    // "program(-1,0x1FF);" for the program action.
    return kIndent + (m_function + ("(" + (m_from.empty() ? std::string("-1") : m_from) + "," +
                                    (m_to.empty() ? std::string("-1") : m_to) + ");\n"));
}

void CAddrLengthCommandBase::editParams()
{
    // The dialog works on copies, so a cancel leaves both texts as they were.
    std::string from = m_from;
    std::string to = m_to;
    if (autoprogHooks().editReadParams(paramsCaption(), from, to)) {
        m_from = from;
        m_to = to;
    }
}

void CAddrLengthCommandBase::setParams(const PrgCommandArgs* args)
{
    if (!args)
        return;
    // The reverse of toScript: -1 becomes an empty text and 256 becomes "0x100".
    m_from = args->from == -1 ? std::string() : format("0x%x", unsigned(args->from));
    m_to = args->to == -1 ? std::string() : format("0x%x", unsigned(args->to));
}

std::string CAddrLengthCommandBase::paramsCaption() const
{
    return translate("Params");
}

std::string CReloadCommand::paramsCaption() const
{
    return translate("Reload params");
}

std::string CWriteCommand::paramsCaption() const
{
    return translate("Program params");
}

std::string CCompareCommand::paramsCaption() const
{
    return translate("Compare params");
}

std::string CReadCommand::paramsCaption() const
{
    return translate("Read params");
}

// --- load ---

CLoadCommand::CLoadCommand() : CPrgCommandBase(PRG_LOAD)
{
    // The script uses from, to, offset and init; the rest is what the file
    // dialog starts with: automatic format, fill on, the whole buffer.
    m_range = FileRange{};
    m_range.from = 0;
    m_range.to = kAllBytes;
    m_range.offset = 0;
    m_range.format = FMT_AUTO;
    m_range.init = 1;
    m_range.isEeprom = 0;
    m_range.isConfig = 0;
    m_range.pof = 0;
    m_range.memType = FILE_MEM_ALL;
}

std::string CLoadCommand::toScript()
{
    // Without a file there is nothing to load, and the action adds no line to the script.
    if (m_file.empty())
        return {};
    // A load of a.bin with the default range gives load("a.bin",0x0,-1,0x0,true). The path is
    // escaped because it stands inside a quoted script string.
    return kIndent + ("load(\"" + scriptStringEscape(m_file) + "\"," + format("0x%X", m_range.from) + "," +
                      (m_range.to == kAllBytes ? std::string("-1") : format("0x%X", m_range.to)) + "," +
                      format("0x%X", m_range.offset) + "," + (m_range.init ? "true" : "false") + ");\n");
}

void CLoadCommand::editParams()
{
    IAutoprogDevice& device = autoprogDevice();
    // For a size of 0x8000 this is 0x7FFF. A size of 0 wraps round to 0xFFFFFFFF, which equals
    // kAllBytes and so still means the whole buffer.
    const uint32_t last = device.devSize() - 1;
    if (m_range.to == kAllBytes)
        m_range.to = last;
    FileRange range = m_range;
    std::string path = m_file;
    if (!autoprogHooks().editLoadFile(range, path, device.isJedecDevice()))
        return;
    m_range = range;
    m_file = path;
    // An end at the last address is stored as -1 again, so the script covers the whole buffer on a
    // device of another size too. An end typed as exactly that address is treated the same way.
    if (m_range.to == last)
        m_range.to = kAllBytes;
}

void CLoadCommand::setParams(const PrgCommandArgs* args)
{
    if (!args)
        return;
    m_range.from = uint32_t(args->from);
    // A recorded -1 converts to 0xFFFFFFFF, which is kAllBytes. Format and memory type are not
    // part of the call and keep their values.
    m_range.to = uint32_t(args->to);
    m_range.offset = uint32_t(args->offset);
    m_range.init = args->init ? 1 : 0;
    m_file = args->file;
}

std::string CLoadCommand::paramsCaption() const
{
    return translate("File load params");
}

// --- encrypt array ---

std::string CLoadEncryptCommand::toScript()
{
    // As with a file load, an empty path writes no line.
    if (m_file.empty())
        return {};
    return kIndent + ("loadEncryptArray(\"" + scriptStringEscape(m_file) + "\");\n");
}

void CLoadEncryptCommand::editParams()
{
    std::string path = m_file;
    if (autoprogHooks().editEncryptFile(path))
        m_file = path;
}

void CLoadEncryptCommand::setParams(const PrgCommandArgs* args)
{
    if (args)
        m_file = args->file;
}

std::string CLoadEncryptCommand::paramsCaption() const
{
    return translate("Load encryption params");
}

std::string CProgramEncryptCommand::paramsCaption() const
{
    return translate("Program encryption params");
}

// --- device parameters ---

void CDeviceParamCommand::beginScript()
{
    autoprogCounters().params = 0;
    // Taken once at the start of the build, so toScript need not ask the device again.
    m_currentParams = autoprogDevice().paramsToText();
}

std::string CDeviceParamCommand::toScript()
{
    // Each parameter action takes its own number, so several in one script use par0, par1 and so
    // on.
    const std::string name = "par" + std::to_string(autoprogCounters().params++);
    std::string text = kIndent + ("var " + name + "=new Object();\n");
    // The action's own text wins over the device's parameters. Items without "=" or with an empty
    // value are dropped: "A=05.00,B,C=" writes only "par0.A=5.00;".
    for (const std::string& item : strlist(m_paramText.empty() ? m_currentParams : m_paramText, ",", true)) {
        const std::string::size_type equals = item.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string value = dropLeadingZeros(item.substr(equals + 1));
        if (value.empty())
            continue;
        text += kIndent + (name + "." + item.substr(0, equals) + "=" + value + ";\n");
    }
    text += kIndent + ("deviceParams(" + name + ");\n");
    return text;
}

void CDeviceParamCommand::editParams()
{
    IAutoprogDevice& device = autoprogDevice();
    // The dialog edits the device's live parameters, so they are saved here and put back after it,
    // on OK and cancel alike. An action with no text of its own starts from the device's current
    // values.
    const std::string saved = device.paramsToText();
    if (!m_paramText.empty())
        device.paramsFromText(m_paramText);
    autoprogHooks().editDeviceParams(*this, device.deviceName());
    device.paramsFromText(saved);
}

// An empty text is valid and makes toScript fall back to the parameters kept by beginScript.
void CDeviceParamCommand::setParams(const PrgCommandArgs* args)
{
    if (args)
        m_paramText = args->paramText;
}
