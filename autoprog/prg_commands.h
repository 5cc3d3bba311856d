#pragma once
// The autoprogramming actions: their ids and descriptor table, the action
// classes, and createPrgCommand.  Each action knows its parameters, how the
// user edits them, how a recorded script call sets them, and the script
// text that performs it through "tavik".

#include <array>
#include <cstdint>
#include <string>

#include "buffers/file_range.h"
#include "common/prg_command.h"
#include "engine/selections.h"

struct PrgCommandArgs;

enum PrgCommandId : int {
    PRG_ERASE = 0,
    PRG_BLANK_CHECK = 1,
    PRG_RELOAD = 2,
    PRG_DATA_FIT_CHECK = 3,
    PRG_PROGRAM = 4,
    PRG_COMPARE = 6,
    PRG_CHECK_TEST = 7,
    PRG_PROTECT = 8,
    PRG_PROGRAM_ENCRYPT = 9,
    PRG_SECRET = 10,
    PRG_DEVICE_PARAMS = 12,
    PRG_READ = 13,
    PRG_LOAD_ENCRYPT = 14,
    PRG_LOAD = 15,
};

// The descriptor rows in the order the advanced dialog offers them; a row
// without caption ends the table.
const PrgCommandDescr* prgCommandTable();
// The row of id, or null (ids 5 and 11 have none).
const PrgCommandDescr* findPrgCommandDescr(int id);

// The action class of id; any id without a class of its own gives a plain
// CPrgCommandBase.  Never null.
IPrgCommand* createPrgCommand(int id);

// The counters of one script build, shared by its actions: "arr%d" and
// "par%d".  The actions' beginScript resets them.
struct AutoprogCounters {
    int arrays = 0;
    int params = 0;
};
AutoprogCounters& autoprogCounters();

// An action without parameters; also the class of ids without their own.
class CPrgCommandBase : public IPrgCommand {
public:
    explicit CPrgCommandBase(int id);

    void beginScript() override {}
    std::string toScript() override { return {}; }
    void editParams() override {}
    void setParams(const PrgCommandArgs*) override {}
    IPrgCommand* clone() const override { return new CPrgCommandBase(*this); }
    const PrgCommandDescr* descriptor() const override { return &m_descr; }
    bool hasParams() const override { return false; }
    std::string paramsCaption() const override { return {}; }

private:
    // A copy of the row (or {id, null, null} for an id without one), so that
    // an action always answers its own id.
    PrgCommandDescr m_descr;
};

class CPrgCommandBaseWithParam : public CPrgCommandBase {
public:
    using CPrgCommandBase::CPrgCommandBase;
    bool hasParams() const override { return true; }
};

// Erase, secret bits and protection: the action is the executor the
// engine's selection editor works on; it keeps the edited bytes.
class CEraseCommandBase : public CPrgCommandBaseWithParam, public IEraseExec {
public:
    static constexpr std::size_t kSelectionSize = 128;

    CEraseCommandBase(int id, const char* function);
    CEraseCommandBase(const CEraseCommandBase& other);
    CEraseCommandBase& operator=(const CEraseCommandBase&) = delete;

    void beginScript() override;
    std::string toScript() override;
    // A value's bytes fill the selection from its start; the byte count
    // becomes their number, so that the action writes them back.
    void setParams(const PrgCommandArgs* args) override;

    // IEraseExec: accept sets the byte count to the bits rounded up to bytes.
    int accept(int count) override;
    int acceptAll() override { return 0; }
    CBitSelection& selection(int kind) override;

    uint32_t byteCount() const { return m_byteCount; }
    void setByteCount(uint32_t count) { m_byteCount = count; }
    const std::array<uint8_t, kSelectionSize>& bytes() const { return m_bytes; }
    std::array<uint8_t, kSelectionSize>& bytes() { return m_bytes; }
    const char* function() const { return m_function; }

protected:
    // The protection action's unprotect-all text replaces the array.
    virtual bool writesUnprotectAll() const { return false; }

private:
    uint32_t m_byteCount = 0;
    CBitSelection m_selection;
    std::array<uint8_t, kSelectionSize> m_bytes;
    const char* m_function;
};

class CEraseCommand : public CEraseCommandBase {
public:
    CEraseCommand() : CEraseCommandBase(PRG_ERASE, "erase") {}
    void editParams() override;
    // A range erase keeps both of its block numbers (four bytes), whatever
    // the row count.
    int accept(int count) override;
    IPrgCommand* clone() const override { return new CEraseCommand(*this); }
    // Only when the device's erase offers a choice.
    bool hasParams() const override;
    std::string paramsCaption() const override;
};

class CSecretCommand : public CEraseCommandBase {
public:
    CSecretCommand() : CEraseCommandBase(PRG_SECRET, "programSecret") {}
    void editParams() override;
    IPrgCommand* clone() const override { return new CSecretCommand(*this); }
    std::string paramsCaption() const override;
};

class CProtectCommand : public CEraseCommandBase {
public:
    CProtectCommand() : CEraseCommandBase(PRG_PROTECT, "programProtect") {}
    void editParams() override;
    // Without a value (a recorded unprotectAll) the action unprotects all.
    void setParams(const PrgCommandArgs* args) override;
    IPrgCommand* clone() const override { return new CProtectCommand(*this); }
    std::string paramsCaption() const override;

    int accept(int count) override;
    int acceptAll() override;

    bool unprotectAll() const { return m_unprotectAll != 0; }
    void setUnprotectAll(bool on) { m_unprotectAll = on ? 1 : 0; }

protected:
    bool writesUnprotectAll() const override { return m_unprotectAll != 0; }

private:
    uint8_t m_unprotectAll = 0;
};

// Program, compare, reload and read over an address range kept as the
// texts the user typed; an empty text is -1 in the script.
class CAddrLengthCommandBase : public CPrgCommandBaseWithParam {
public:
    CAddrLengthCommandBase(int id, const char* function) : CPrgCommandBaseWithParam(id), m_function(function) {}

    std::string toScript() override;
    // The "Read params" dialog, titled with paramsCaption.
    void editParams() override;
    void setParams(const PrgCommandArgs* args) override;
    std::string paramsCaption() const override;

    const std::string& fromText() const { return m_from; }
    const std::string& toText() const { return m_to; }
    void setTexts(const std::string& from, const std::string& to)
    {
        m_from = from;
        m_to = to;
    }
    const char* function() const { return m_function; }

private:
    const char* m_function;
    std::string m_from;
    std::string m_to;
};

class CReloadCommand : public CAddrLengthCommandBase {
public:
    CReloadCommand() : CAddrLengthCommandBase(PRG_RELOAD, "reload") {}
    IPrgCommand* clone() const override { return new CReloadCommand(*this); }
    std::string paramsCaption() const override;
};

class CWriteCommand : public CAddrLengthCommandBase {
public:
    CWriteCommand() : CAddrLengthCommandBase(PRG_PROGRAM, "program") {}
    IPrgCommand* clone() const override { return new CWriteCommand(*this); }
    std::string paramsCaption() const override;
};

class CCompareCommand : public CAddrLengthCommandBase {
public:
    CCompareCommand() : CAddrLengthCommandBase(PRG_COMPARE, "compare") {}
    IPrgCommand* clone() const override { return new CCompareCommand(*this); }
    std::string paramsCaption() const override;
};

class CReadCommand : public CAddrLengthCommandBase {
public:
    CReadCommand() : CAddrLengthCommandBase(PRG_READ, "read") {}
    IPrgCommand* clone() const override { return new CReadCommand(*this); }
    std::string paramsCaption() const override;
};

class CLoadCommand : public CPrgCommandBase {
public:
    CLoadCommand();

    std::string toScript() override;
    // The file dialog on the range and the path; a to of -1 is shown as
    // the device's last address.
    void editParams() override;
    void setParams(const PrgCommandArgs* args) override;
    IPrgCommand* clone() const override { return new CLoadCommand(*this); }
    bool hasParams() const override { return true; }
    std::string paramsCaption() const override;

    FileRange& range() { return m_range; }
    const FileRange& range() const { return m_range; }
    const std::string& file() const { return m_file; }
    void setFile(const std::string& file) { m_file = file; }

private:
    FileRange m_range;
    std::string m_file;
};

class CLoadEncryptCommand : public CPrgCommandBaseWithParam {
public:
    CLoadEncryptCommand() : CPrgCommandBaseWithParam(PRG_LOAD_ENCRYPT) {}

    std::string toScript() override;
    // The "Encrypt array file" dialog on the path.
    void editParams() override;
    void setParams(const PrgCommandArgs* args) override;
    IPrgCommand* clone() const override { return new CLoadEncryptCommand(*this); }
    std::string paramsCaption() const override;

    const std::string& file() const { return m_file; }
    void setFile(const std::string& file) { m_file = file; }

private:
    std::string m_file;
};

class CProgramEncryptCommand : public CPrgCommandBase {
public:
    CProgramEncryptCommand() : CPrgCommandBase(PRG_PROGRAM_ENCRYPT) {}
    IPrgCommand* clone() const override { return new CProgramEncryptCommand(*this); }
    std::string paramsCaption() const override;
};

class CDeviceParamCommand : public CPrgCommandBase {
public:
    CDeviceParamCommand() : CPrgCommandBase(PRG_DEVICE_PARAMS) {}

    // Keeps the current parameters for an action without its own text.
    void beginScript() override;
    std::string toScript() override;
    // The parameters dialog on the action's text; the device's parameters
    // are the same afterwards as before.
    void editParams() override;
    void setParams(const PrgCommandArgs* args) override;
    IPrgCommand* clone() const override { return new CDeviceParamCommand(*this); }
    bool hasParams() const override { return true; }

    const std::string& paramText() const { return m_paramText; }
    void setParamText(const std::string& text) { m_paramText = text; }
    const std::string& currentParams() const { return m_currentParams; }

private:
    std::string m_paramText;
    std::string m_currentParams;
};
