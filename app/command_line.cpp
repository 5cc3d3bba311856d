/*
 * Turns the arguments into fields of the info object and into run-mode globals. parseCommandLine
 * decides for each argument whether it is a flag or a value, and ParseParam acts on it. The two
 * are linked by the expect flags: a switch sets one, and the next plain argument uses it up. At
 * most one of them is set after a switch has been handled.
 */
#include "app/command_line.h"

#include <cctype>

#include "common/run_mode.h"

namespace {

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

bool defaultIsPseudoOption(const std::string& arg)
{
    return arg.rfind("tm_mul:", 0) == 0 || arg.find("html:") != std::string::npos ||
           arg.find("script:") != std::string::npos;
}

int parsePipeNumber(const std::string& text)
{
    // Nine digits at most keep the sum at or below 999999999, which fits an int. "007" gives 7,
    // while "8" and the empty text give -1.
    if (text.empty() || text.size() > 9)
        return -1;
    int number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        number = number * 10 + (c - '0');
    }
    return number <= 7 ? number : -1;
}

// "-x" gives "x", "--help" gives "-help" and "/P" gives "P". A lone "-" and "/usr" are no flags,
// and flag is then left untouched.
bool isCommandLineFlag(const std::string& text, std::string& flag)
{
    if (text.size() >= 2 && text[0] == '-') {
        flag = text.substr(1);
        return true;
    }
    if (text.size() == 2 && text[0] == '/') {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[1])));
        if (c == 'p' || c == 's' || c == 'z' || c == 'i' || c == '?') {
            flag = text.substr(1);
            return true;
        }
    }
    return false;
}

void CCommandLineInfoZel::ParseParam(const std::string& param, bool isFlag, bool isLast)
{
    if (isFlag) {
        const std::string flag = lower(param);
        if (flag == "?" || flag == "h" || flag == "-help") {
            help = true;
        } else if (flag == "p") {
            expectPort = true;
            // The latest switch wins: in "/p -s x" the x becomes the script and the port stays
            // unset.
            expectScript = expectPipeNumber = false;
        } else if (flag == "s") {
            expectScript = true;
            expectPort = expectPipeNumber = false;
        } else if (flag == "z") {
            expectPipeNumber = true;
            expectPort = expectScript = false;
        } else if (flag == "i") {
            expectPort = expectScript = expectPipeNumber = false;
            g_scanMode = true;
            scan = true;
        }
        // Every other flag is passed on and has no effect.
        return;
    }
    if (expectScript) {
        script = param;
        expectScript = false;
    } else if (expectPort) {
        g_cmdLinePort = param;
        expectPort = false;
    } else if (expectPipeNumber) {
        const int number = parsePipeNumber(param);
        if (number < 0) {
            // A refused number leaves g_gangIndex as it was; a later valid one clears the
            // complaint.
            badPipeNumber = param;
        } else {
            g_gangIndex = number;
            badPipeNumber.reset();
        }
        // Only the first plain argument becomes the file name, and it asks for FileOpen only as
        // the last argument: "a.bin /i" keeps the name but stays at FileNew.
        expectPipeNumber = false;
    } else if (fileName.empty() && !(isPseudoOption ? isPseudoOption(param) : defaultIsPseudoOption(param))) {
        fileName = param;
        if (isLast)
            shellCommand = FileOpen;
    }
}

void parseCommandLine(const std::vector<std::string>& args, CCommandLineInfoZel& info)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool last = i + 1 == args.size();
        // Taken before ParseParam, which clears the expect flags when it uses the value.
        const bool valueNext = info.expectPort || info.expectScript || info.expectPipeNumber;
        std::string flag;
        // A switch's value may start with '/' (an absolute path); only the
        // pipe number's with '-', so that "/z -5" is refused as a number.
        const bool value = valueNext && (args[i].rfind('/', 0) == 0 ||
                                         (info.expectPipeNumber && args[i].rfind('-', 0) == 0));
        if (!value && isCommandLineFlag(args[i], flag))
            info.ParseParam(flag, true, last);
        else
            info.ParseParam(args[i], false, last);
    }
}
