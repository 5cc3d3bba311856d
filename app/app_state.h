#pragma once
// The application's process-wide state beside the run mode of common/: the
// paths of the files beside the program, the remembered file formats of the
// recent files, the text of the running script command, and the end of the
// process.

#include <map>
#include <string>

struct ModelFiles {
    std::string parPath;  // parameter base
    std::string extPath;  // extension base
    std::string mlbPath;  // module library
};

// The directory of the real executable, with a trailing '/'.
extern std::string g_programDir;
extern std::string g_langBasePath;
extern std::string g_helpFilePath;
extern ModelFiles g_firstModelFiles;   // QM-401
extern ModelFiles g_secondModelFiles;  // QM-505

// Path (compared exactly) -> file format code of the last main-buffer load.
extern std::map<std::string, int> g_recentFileFormats;

// The options sheet's page at its last close; it opens on it.
extern int g_lastOptionsPage;

// The paths from the directory of /proc/self/exe (symlinks resolved).
void InitFilePaths();
// The same from a given directory (a trailing '/' is added when missing).
void InitFilePaths(const std::string& programDir);
// The directory part of a path, with a trailing '/'; "./" when it has none.
std::string directoryOf(const std::string& path);

// The text of the script command that runs now ("read", "program", ...),
// written by the script thread and read by the progress reporter.
void setScriptCommand(const std::string& text);
std::string getScriptCommand();

// Ends the process with code: stdout, stderr and the trace log are flushed
// and no static destructor runs, so nothing is torn down under live Qt
// objects or threads.
[[noreturn]] void exitProcess(int code);

// Back to the start values (tests).
void resetAppState();
