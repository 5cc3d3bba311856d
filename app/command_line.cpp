#include "app/command_line.h"

#include <cctype>

#include "common/run_mode.h"
#include "common/strings.h"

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
        if (flag == "?") {
            help = true;
        } else if (flag == "p") {
            expectPort = true;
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
        g_gangIndex = parseInt(param.c_str());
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
        const bool valueNext = info.expectPort || info.expectScript || info.expectPipeNumber;
        std::string flag;
        // A switch's value may start with '/' (an absolute path), never with '-'.
        if (!(valueNext && args[i].rfind('/', 0) == 0) && isCommandLineFlag(args[i], flag))
            info.ParseParam(flag, true, last);
        else
            info.ParseParam(args[i], false, last);
    }
}
