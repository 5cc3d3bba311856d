/*
 * Forwards the session's calls to the free functions of the engine, buffer, device database and
 * link code, and holds the pointer that selects which session the application talks to. Callers go
 * through programmerSession(), so a session installed with setProgrammerSession() takes over from
 * the next such call. The methods keep no state of their own: what they read or change lives
 * behind the functions and globals they reach, so a derived session that overrides only some
 * methods still shares that state with the default one.
 */
#include "app/programmer_session.h"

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

IProgrammerSession g_defaultSession;
// Starts at the address of a static object, which is a constant, so it is non-null before any
// dynamic initialiser runs.
IProgrammerSession* g_session = &g_defaultSession;

} // namespace

void traceMissing(const char* name) { g_traceLog.printf("programmer session: %s missing\n", name); }

IProgrammerSession& programmerSession() { return *g_session; }
// Null maps to the default object, which keeps the pointer valid for the unchecked dereference in
// programmerSession(). The session being replaced is not deleted, and a reference fetched earlier
// still leads to it.
void setProgrammerSession(IProgrammerSession* session) { g_session = session ? session : &g_defaultSession; }

// The leading :: selects the free function. Without it the name would find this member first and
// the call would recurse; the same holds for the other forwards whose target shares the method's
// name.
void IProgrammerSession::startUp(int argc, char** argv) { ::startUp(argc, argv); }
bool IProgrammerSession::isPseudoOption(const std::string& arg) { return ::isPseudoOption(arg.c_str()); }
bool IProgrammerSession::isMonitorLoading() { return ::isMonitorLoading(); }
bool IProgrammerSession::isMonitorPending() { return ::isMonitorPending(); }
void IProgrammerSession::clearMonitorPending() { ::clearMonitorPending(); }
void IProgrammerSession::runChk4mon() { ::runChk4mon(); }

void IProgrammerSession::cmdReadDevice() { ::cmdReadDevice(); }
void IProgrammerSession::cmdProgramDevice() { ::cmdProgramDevice(); }
void IProgrammerSession::cmdCompareDevice() { ::cmdCompareDevice(); }
void IProgrammerSession::cmdBlankCheck() { ::cmdBlankCheck(); }
void IProgrammerSession::cmdDataFitCheck() { ::cmdDataFitCheck(); }
void IProgrammerSession::cmdIdents() { ::cmdIdents(); }
void IProgrammerSession::cmdAbout() { ::cmdAbout(); }
// eraseExec() runs first, as its result is the argument of editEraseParams().
void IProgrammerSession::cmdErase() { editEraseParams(eraseExec()); }
void IProgrammerSession::cmdProgramSecret() { ::cmdProgramSecret(); }
void IProgrammerSession::cmdProgramProtect() { ::cmdProgramProtect(); }
void IProgrammerSession::cmdProgramEncrypt() { ::cmdProgramEncrypt(); }
void IProgrammerSession::cmdConfiguration() { ::cmdConfiguration(); }
int IProgrammerSession::cmdSelfTest() { return ::cmdSelfTest(); }
void IProgrammerSession::cmdLoadKeys() { ::cmdLoadKeys(); }
void IProgrammerSession::runSimpleAutoprog() { ::runSimpleAutoprog(); }
int IProgrammerSession::opResultCode() { return engineCtx().opResultCode; }
int IProgrammerSession::autoprogPassCount() { return g_autoprogPassCount; }
void IProgrammerSession::resetAutoprogPassCount() { g_autoprogPassCount = 0; }

int IProgrammerSession::loadFile(const std::string& name, FileRange& range)
{
    // A std::string cannot be null, so an empty name stands for no name and reaches the loader as
    // a null pointer. The pointer from c_str() is good only while name lives unchanged, which
    // covers this call.
    return ::loadFile(name.empty() ? nullptr : name.c_str(), range);
}

int IProgrammerSession::saveFile(const std::string& name, FileRange& range) { return ::saveFile(name, range); }

void IProgrammerSession::setMainFileName(const std::string& name) { ::setMainFileName(name); }
int IProgrammerSession::saveEepromFile(const std::string& name) { return ::saveEepromFile(name); }
int IProgrammerSession::loadEepromFile(const std::string& name) { return ::loadEepromFile(name); }
void IProgrammerSession::setEepromFileName(const std::string& name) { ::setEepromFileName(name); }
std::string IProgrammerSession::getEepromFileName() { return ::getEepromFileName(); }

// The cast turns a negative id into a large unsigned one, for example -1 into 4294967295 with a
// 32-bit int.
bool IProgrammerSession::isCmdEnabled(int id) { return ::isCmdEnabled(static_cast<unsigned>(id)); }
bool IProgrammerSession::hasAdditionalArea() { return ::hasAdditionalArea(); }
bool IProgrammerSession::hasConfig() { return ::hasConfig(); }
bool IProgrammerSession::isJedecDevice() { return ::isJedecDevice(); }

void IProgrammerSession::selectComPort(int index) { ::selectComPort(index); }
int IProgrammerSession::openPort(int n) { return ::openPort(n); }
void IProgrammerSession::setLinkUsbCom(int value) { ::setLinkUsbCom(value); }
void IProgrammerSession::resetLinkAndNotify() { ::resetLinkAndNotify(); }
int IProgrammerSession::setBaudRate(int baud) { return ::setBaudRate(baud); }

void IProgrammerSession::settip(bool full) { ::settip(full); }
void IProgrammerSession::restoreParams() { ::restoreParams(); }
void IProgrammerSession::rememberCurrentChip() { ::rememberCurrentChip(); }
int IProgrammerSession::recentChipIndex(int id, std::string& text) { return ::recentChipIndex(id, text); }
std::vector<RecentMenuItem> IProgrammerSession::recentChipMenu() { return fillRecentChipMenu(); }
void IProgrammerSession::saveOnExit() { ::saveOnExit(); }
void IProgrammerSession::applyDataMask() { ::applyDataMask(); }
void IProgrammerSession::clearPldBuffer() { ::clearPldBuffer(); }
