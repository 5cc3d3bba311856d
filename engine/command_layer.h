#pragma once
// The command layer: the one thin layer through which the menu, the
// scripts and autoprogramming reach the device operations.  Each command
// runs one operation on the calling thread and keeps its result in
// engineCtx().opResultCode; the layer also holds the per-device command
// states, the file commands, the simple autoprogramming run and About.

#include <cstdint>
#include <functional>
#include <string>

#include "buffers/file_range.h"
#include "common/strings.h"

class IPrgCommand;

// The operations the layer runs.  The default runs the engine's; tests
// install one that records the calls.
class ICommandEngine {
public:
    virtual ~ICommandEngine() = default;
    virtual int programDevice(long from, long to);
    virtual int readDevice(long from, long to);
    virtual int compareDevice(long from, long to);
    virtual int blankCheck();
    virtual int dataFitCheckDevice();
    virtual int checkTestVectors();
    virtual int readIdents();
    virtual int miscwr(int op, const uint8_t* data, bool interactive);
    virtual void editSecretParams();
    virtual void editProtectParams();
    virtual void resetSelections(int eraseKind);
    // Makes from..to absolute against the main exchanger.
    virtual void clampMain(long& from, long& to);
    virtual int fileLoadSave(uint32_t memType, int init, uint32_t from, uint32_t end, uint32_t offset,
                             const std::string& path, const char* mode, uint32_t format);
    virtual int saveFuseFile(const std::string& name, const FileRange& range);
    virtual int loadEepromFile(const std::string& name);
    virtual void applyDataMask();
    // The link reset of About (re-identifies the programmer).
    virtual void resetLink();
};

// null restores the default.
void setCommandEngine(ICommandEngine* engine);
ICommandEngine& commandEngine();

// What the layer asks the autoprogramming dialogs and the main frame.
struct CommandHooks {
    // The simple dialog has the action ticked; the default reads the aprg* settings.
    std::function<bool(int id)> isAutoprogActionOn;
    // The advanced list: its length and the id of entry i.
    std::function<int()> advancedCount;
    std::function<int(int i)> advancedId;
};
CommandHooks& commandHooks();

extern int g_autoprogPassCount;

// Everything back to its start value (tests).
void resetCommandLayer();
// Installs the layer into the lower layers: the chip selection's per-device
// reset, the link's file-name and action hooks.
void installCommandLayer();

// Device capabilities.
bool hasConfig();
bool hasAdditionalArea();
bool isAutoprogAdv();
bool isJedecDevice();

// Commands; callers read engineCtx().opResultCode.
void cmdReadDevice();
void cmdProgram(long from, long to);
void cmdProgramDevice();
void cmdRead(long from, long to);
void cmdCompare(long from, long to);
void cmdCompareDevice();
void cmdBlankCheck();
void cmdDataFitCheck();
void cmdCheckTestVectors();
void cmdIdents();
void cmdProgramEncrypt();
void cmdPowerOff();
void cmdUnprotectAll();
// The internal programmer test with device 0's module; 0 or -1.
int cmdSelfTest();
void cmdProgramSecret();
void cmdProgramProtect();
void doProgramLockBits();
void doProgramProtect();
void doUnprotectAll();
void doProgramSecret();
void doProgramSecretAll();

// Command states.
bool isCmdEnabled(unsigned id);
bool isActionSupported(int id);
bool isActionAvailable(int id);
void setActionAvailable(int id, bool available);
void initDeviceCmds();

// Files.
void setMainFileName(const std::string& name);
const std::string& getMainFileName();
void setEepromFileName(const std::string& name);
const std::string& getEepromFileName();
const FileRange& keptLoadRange();
int loadFile(const char* name, const FileRange& range);
int loadAll(const char* name, const FileRange& range);
int saveFile(const std::string& name, const FileRange& range);
void cmdReload(long from, long to);

// Autoprogramming: the simple run (UM_RUN_AUTOPROG), and the actions
// themselves; with a list the ticked actions are appended to it instead.
void runSimpleAutoprog();
void runAutoprog(ptrlist<IPrgCommand>* list = nullptr);

// About: the link reset, then UM_ABOUT with the record below.
struct AboutRecord {
    std::string text;
    std::string links;  // text;tool tip;target, three times
};
AboutRecord aboutText();
void cmdAbout();
