#pragma once
// The command line of zel: /p port, /s script, /z pipe number, /i scan,
// /? help (also -h and --help), and a file name to open.

#include <functional>
#include <optional>
#include <string>
#include <vector>

class CCommandLineInfoZel {
public:
    enum ShellCommand { FileNew, FileOpen };

    // One parameter; flags come without their leading '/' or '-'.
    void ParseParam(const std::string& param, bool isFlag, bool isLast);

    bool expectPort = false;
    bool expectScript = false;
    bool help = false;
    bool scan = false;
    bool expectPipeNumber = false;
    std::string script;
    // The value of /z when it is not a whole number from 0 to 7 (the run
    // ends with "Bad pipe number: %s").
    std::optional<std::string> badPipeNumber;

    // What the platform's parser keeps.
    std::string fileName;
    ShellCommand shellCommand = FileNew;

    // Keeps arguments such as "tm_mul:10" out of the file name; the
    // start-up's own rule is installed here.
    std::function<bool(const std::string& arg)> isPseudoOption;
};

// Whether text is a flag here, and the flag without its lead character.
// "-x" always is one; "/x" only for /p /s /z /i /? in any case, so that
// absolute paths stay parameters.
bool isCommandLineFlag(const std::string& text, std::string& flag);

// Parses the arguments after the program name.  After /p, /s or /z the next
// argument is that switch's value even when it starts with '/'; after /z
// also when it starts with '-'.  Writes the
// run-mode state: g_cmdLinePort, g_gangIndex, g_scanMode.
void parseCommandLine(const std::vector<std::string>& args, CCommandLineInfoZel& info);

// The start-up's pseudo-options: "tm_mul:" at the start of an argument,
// "html:" or "script:" anywhere in it.
bool defaultIsPseudoOption(const std::string& arg);

// The number of a gang pipe: decimal digits only, 0 to 7; -1 for any other text.
int parsePipeNumber(const std::string& text);
