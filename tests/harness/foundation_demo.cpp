// The foundation at work, end to end: translation, a console report and
// question, the settings store on its INI file, status messages to a gang
// server and the trace log.  Run by tests/harness/main_job.sh.
#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "common/hooks.h"
#include "common/lang.h"
#include "common/messages.h"
#include "common/named_pipe.h"
#include "common/options.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "common/styles.h"
#include "common/trace_log.h"
#include "platform/runtime_dir.h"
#include "platform/settings_backend.h"
#include "tests/support/pipe_listener.h"
#include "tests/support/temp_dir.h"

namespace {

// Writes each NUL as the two characters \0, so a message's terminator shows up in the output. The
// bytes "ab" plus NUL come out as ab\0, four characters for three bytes.
std::string shown(const std::string& bytes)
{
    std::string out;
    for (char c : bytes)
        out += c == '\0' ? std::string("\\0") : std::string(1, c);
    return out;
}

void printLine(const std::string& text) { std::printf("%s\n", text.c_str()); }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: foundation_demo <lng-file>\n");
        return 2;
    }

    if (loadLangData(argv[1]) != 0)
        return 1;
    printLine("lng: " + std::to_string(langTermCount()) + " terms");

    // Console mode, second language.
    g_consoleMode = true;
    // Stays at 1 only for the report and the question, which are the calls below that go through
    // translate().
    optLang = 1;
    Report(0, REPORT_WARNING, "%s: %s", translate("Warning"), translate("The device is not blank"));
    // Redirected stdout is buffered, so the report is pushed out before confirm() waits for an
    // answer.
    std::fflush(stdout);
    int answer = confirm(translate("Erase the device?"));
    // confirm() answers 0 for yes; any other value counts as no.
    printLine(std::string("confirm: ") + (answer == 0 ? "yes" : "no"));
    optLang = 0;

    // The settings store after a programmer answered on COM3.
    IniSettingsBackend backend(IniSettingsBackend::defaultPath());
    printLine("settings: " + backend.filePath());
    {
        // The inner block ends the life of options before the file is read back. The variables are
        // registered before load(), and the hooks are set before save().
        resetAllStyles();
        COptions options(backend);
        registerSettings(options.getVars());
        options.load(false);
        hooks().openPortName = [] { return std::string("COM3"); };
        hooks().versionKnown = [] { return true; };
        chipType = "AT89C51";
        WndRect rect;
        options.getFrameRect(rect);
        options.setFrameRect(rect);
        options.save();
    }
    std::fflush(stdout);
    std::fputs(readFileBytes(backend.filePath()).c_str(), stdout);

    // Gang mode on pipe 0.
    DirResult pipes = pipeDir();
    if (!pipes.ok()) {
        std::fprintf(stderr, "%s\n", pipes.error.c_str());
        return 1;
    }
    // The listener must be up before g_pipe sends its first message.
    PipeListener listener(pipes.path, 0);
    if (!listener.start()) {
        std::fprintf(stderr, "%s\n", listener.error().c_str());
        return 1;
    }
    g_gangIndex = 0;
    g_pipe = new CNamedPipe("TavikPipe0");
    g_pipe->sendLog("Scan end");
    // The 200 filler characters make a text of 211, which shows how a long report travels through
    // the pipe.
    Report(0, REPORT_ERROR, "Can't open %s", std::string(200, 'x').c_str());
    // Two messages are due: the log line and the error report.
    if (!listener.waitFor(2, 60000)) {
        std::fprintf(stderr, "the listener got %zu messages\n", listener.messages().size());
        return 1;
    }
    // The count is of raw bytes, taken before shown() lengthens the text.
    for (const std::string& m : listener.messages())
        printLine("pipe: " + std::to_string(m.size()) + " bytes \"" + shown(m) + "\"");
    listener.stop();

    std::string trace = readFileBytes(g_traceLog.getPath());
    std::size_t records = 0;
    // One newline per record; the comparison adds 0 or 1.
    for (char c : trace)
        records += c == '\n';
    printLine("trace: " + std::to_string(records) + " records");
    std::fputs(trace.c_str(), stdout);
    return 0;
}
