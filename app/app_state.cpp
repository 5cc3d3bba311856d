/*
 * Keeps the process-wide values and derives the file paths from one directory. The path strings
 * are empty until one of the InitFilePaths overloads has run, so that call must come before any
 * use of them. Only the script command is guarded by a mutex; the other globals are plain
 * variables.
 */
#include "app/app_state.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

#include <climits>

std::string g_programDir;
std::string g_langBasePath;
std::string g_helpFilePath;
ModelFiles g_firstModelFiles;
ModelFiles g_secondModelFiles;
std::map<std::string, int> g_recentFileFormats;
int g_lastOptionsPage = 0;

namespace {

std::mutex g_scriptCommandMutex;
std::string g_scriptCommand;

std::string realExecutablePath()
{
    char buf[PATH_MAX];
    // readlink writes no terminator, so one byte of the buffer is kept free for it. A failure
    // returns an empty path, which directoryOf turns into "./".
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    buf[n] = '\0';
    // readlink of /proc/self/exe already gives the resolved path; realpath
    // settles any remaining links in its directories.
    char resolved[PATH_MAX];
    if (::realpath(buf, resolved))
        return resolved;
    return std::string(buf, static_cast<std::size_t>(n));
}

} // namespace

// "/opt/zel" gives "/opt/", "/zel" gives "/" and "zel" gives "./".
std::string directoryOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return "./";
    return path.substr(0, slash + 1);
}

void InitFilePaths(const std::string& programDir)
{
    // The empty case is replaced first because back() on an empty string is undefined.
    g_programDir = programDir.empty() ? std::string("./") : programDir;
    if (g_programDir.back() != '/')
        g_programDir += '/';
    g_langBasePath = g_programDir + "lng.dat";
    g_helpFilePath = g_programDir + "zel.chm";
    g_firstModelFiles = {g_programDir + "qm401.par", g_programDir + "qm401.ext", g_programDir + "qm401.mlb"};
    g_secondModelFiles = {g_programDir + "qm505.par", g_programDir + "qm505.ext", g_programDir + "qm505.mlb"};
}

void InitFilePaths() { InitFilePaths(directoryOf(realExecutablePath())); }

void setScriptCommand(const std::string& text)
{
    std::lock_guard lock(g_scriptCommandMutex);
    g_scriptCommand = text;
}

// Returns a copy made under the lock, so the caller's text stays whole when another thread sets a
// new one.
std::string getScriptCommand()
{
    std::lock_guard lock(g_scriptCommandMutex);
    return g_scriptCommand;
}

void exitProcess(int code)
{
    // The trace log writes each record with its own open and close, so it
    // has nothing buffered here.
    std::fflush(stdout);
    std::fflush(stderr);
    // _Exit need not flush the stdio buffers, hence the two calls before it.
    std::_Exit(code);
}

void resetAppState()
{
    g_programDir.clear();
    g_langBasePath.clear();
    g_helpFilePath.clear();
    g_firstModelFiles = {};
    g_secondModelFiles = {};
    g_recentFileFormats.clear();
    g_lastOptionsPage = 0;
    setScriptCommand({});
}
