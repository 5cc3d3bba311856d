/*
 * Puts one replaceable object between the application and the engine, link, buffer and device
 * database functions. Callers fetch the object with commandLayer(), and its methods pass their
 * arguments on to global functions or read engine state. The object in use is held in one unlocked
 * pointer, so a replacement should be set before other threads start making calls.
 */
#include "app/command_layer.h"

#include "buffers/block_file.h"
#include "buffers/data_exch.h"
#include "buffers/pld_setup.h"
#include "common/trace_log.h"
#include "devdb/ext_base.h"
#include "devdb/param_rows.h"
#include "devdb/recent_chips.h"
#include "devdb/settip.h"
#include "engine/command_layer.h"
#include "engine/config_cmds.h"
#include "engine/engine_context.h"
#include "engine/selections.h"
#include "link/link_control.h"
#include "link/module_upload.h"
#include "link/port_choice.h"
#include "link/start_up.h"

namespace {

ICommandLayer g_defaultLayer;
// The address of a static object is a constant, so this pointer is set before any constructor of a
// global runs.
ICommandLayer* g_layer = &g_defaultLayer;

} // namespace

void traceMissing(const char* name) { g_traceLog.printf("command layer: %s missing\n", name); }

// The reference is valid as long as the installed layer lives, since setCommandLayer stores no
// null pointer.
ICommandLayer& commandLayer() { return *g_layer; }
// Stores the pointer without taking ownership, so the caller must keep the layer alive until
// another is set. Null brings the default layer back.
void setCommandLayer(ICommandLayer* layer) { g_layer = layer ? layer : &g_defaultLayer; }

// The leading :: is essential here and in the methods below. Without it the name would resolve to
// the method itself and the call would recurse without end.
void ICommandLayer::startUp(int argc, char** argv) { ::startUp(argc, argv); }
bool ICommandLayer::isPseudoOption(const std::string& arg) { return ::isPseudoOption(arg.c_str()); }
bool ICommandLayer::isMonitorLoading() { return ::isMonitorLoading(); }
bool ICommandLayer::isMonitorPending() { return ::isMonitorPending(); }
void ICommandLayer::clearMonitorPending() { ::clearMonitorPending(); }
void ICommandLayer::runChk4mon() { ::runChk4mon(); }

void ICommandLayer::cmdReadDevice() { ::cmdReadDevice(); }
void ICommandLayer::cmdProgramDevice() { ::cmdProgramDevice(); }
void ICommandLayer::cmdCompareDevice() { ::cmdCompareDevice(); }
void ICommandLayer::cmdBlankCheck() { ::cmdBlankCheck(); }
void ICommandLayer::cmdDataFitCheck() { ::cmdDataFitCheck(); }
void ICommandLayer::cmdIdents() { ::cmdIdents(); }
void ICommandLayer::cmdAbout() { ::cmdAbout(); }
// Has no global function of its own name: the result of eraseExec() is handed straight to
// editEraseParams.
void ICommandLayer::cmdErase() { editEraseParams(eraseExec()); }
void ICommandLayer::cmdProgramSecret() { ::cmdProgramSecret(); }
void ICommandLayer::cmdProgramProtect() { ::cmdProgramProtect(); }
void ICommandLayer::cmdProgramEncrypt() { ::cmdProgramEncrypt(); }
void ICommandLayer::cmdConfiguration() { ::cmdConfiguration(); }
int ICommandLayer::cmdSelfTest() { return ::cmdSelfTest(); }
void ICommandLayer::cmdLoadKeys() { ::cmdLoadKeys(); }
void ICommandLayer::runSimpleAutoprog() { ::runSimpleAutoprog(); }
// This and the pass count run no command. They read the value at the time of the call, so a later
// operation can change what they return.
int ICommandLayer::opResultCode() { return engineCtx().opResultCode; }
int ICommandLayer::autoprogPassCount() { return g_autoprogPassCount; }

int ICommandLayer::loadFile(const std::string& name, FileRange& range)
{
    // An empty name goes on as a null pointer, so the loader can tell "no name given" from a name.
    // saveFile below passes its string on unchanged, even when empty.
    return ::loadFile(name.empty() ? nullptr : name.c_str(), range);
}

int ICommandLayer::saveFile(const std::string& name, FileRange& range) { return ::saveFile(name, range); }

void ICommandLayer::setMainFileName(const std::string& name) { ::setMainFileName(name); }
int ICommandLayer::saveEepromFile(const std::string& name) { return ::saveEepromFile(name); }
int ICommandLayer::loadEepromFile(const std::string& name) { return ::loadEepromFile(name); }
void ICommandLayer::setEepromFileName(const std::string& name) { ::setEepromFileName(name); }
std::string ICommandLayer::getEepromFileName() { return ::getEepromFileName(); }

// The cast wraps a negative id to a large unsigned one: -1 becomes 4294967295 where unsigned has
// 32 bits.
bool ICommandLayer::isCmdEnabled(int id) { return ::isCmdEnabled(static_cast<unsigned>(id)); }
bool ICommandLayer::hasAdditionalArea() { return ::hasAdditionalArea(); }
bool ICommandLayer::hasConfig() { return ::hasConfig(); }
bool ICommandLayer::isJedecDevice() { return ::isJedecDevice(); }

void ICommandLayer::selectComPort(int index) { ::selectComPort(index); }
int ICommandLayer::openPort(int n) { return ::openPort(n); }
void ICommandLayer::setLinkUsbCom(int value) { ::setLinkUsbCom(value); }
void ICommandLayer::resetLinkAndNotify() { ::resetLinkAndNotify(); }
int ICommandLayer::setBaudRate(int baud) { return ::setBaudRate(baud); }

void ICommandLayer::settip(bool full) { ::settip(full); }
void ICommandLayer::restoreParams() { ::restoreParams(); }
void ICommandLayer::rememberCurrentChip() { ::rememberCurrentChip(); }
// The text is a reference handed through, so whatever the global function writes there reaches the
// caller along with the returned index.
int ICommandLayer::recentChipIndex(int id, std::string& text) { return ::recentChipIndex(id, text); }
void ICommandLayer::saveOnExit() { ::saveOnExit(); }
void ICommandLayer::applyDataMask() { ::applyDataMask(); }
void ICommandLayer::clearPldBuffer() { ::clearPldBuffer(); }
