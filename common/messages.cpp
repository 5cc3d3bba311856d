/*
 * Reports results, asks questions, plays tones and tracks progress, picking the outlet by run
 * mode: gang, then console, then window. Report keeps the text for GetReportText, beeps, and only
 * then decides whether to show it. progressRange sets the total that both ouprc and ouprcs divide
 * by; ouprc adds finished units, while ouprcs lays the programmer's own position on top without
 * storing it. Both compare against one last shown percent, so a new run needs progressReset as
 * well as progressRange. Stop requests pass through one atomic flag that is cleared by the first
 * taker.
 */
#include "common/messages.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "common/hooks.h"
#include "common/lang.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "common/trace_log.h"
#include "platform/tone_sink.h"

std::atomic<int> g_msgFilterLevel{0};
std::atomic<int> g_abortFlag{0};

namespace {

std::mutex g_reportMutex;
std::string g_reportText;

// Progress of the running device operation.  Only one operation runs at a
// time, but the operation and UI threads both touch these.
std::atomic<long long> g_progressTotal{1};
std::atomic<long long> g_progressDone{0};
// Last percent the hook accepted. Lower or equal values are not shown, so the display never runs
// backwards until progressReset.
std::atomic<int> g_lastPercent{0};

// Plays nothing, but keeps the caller blocked for the tone's length, as a
// real speaker would.
class TracingToneSink : public IToneSink {
public:
    void tone(int hz, int ms) override
    {
        g_traceLog.printf("tone %d Hz %d ms\n", hz, ms);
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

constexpr int kFileErrorCount = 10;
// The index is the code given to fileError, so the order is fixed. The English texts are also the
// lookup keys of the translation.
const char* const kFileErrorTerms[kFileErrorCount] = {
    "Write TMP file error",
    "Read TMP file error",
    "Can't open TMP file",
    "Read file error",
    "Write file error",
    "HEX file format error",
    "Bad Configuration file",
    "File format is not POF or JeDec",
    "Bad JeDec file checksum",
    "Bad POF file CRC",
};

// Translated once, at the first fileError, and copied: a later reload of the
// translation base must not leave them pointing into the old map.  Replaced
// (not reset) by resetMessagesState, since a once_flag cannot be re-armed.
struct FileErrorTexts {
    std::once_flag once;
    std::string text[kFileErrorCount];
};
// Returns a reference to the pointer itself, so that resetMessagesState can put a fresh block in
// its place.
FileErrorTexts*& fileErrorTexts()
{
    static FileErrorTexts* texts = new FileErrorTexts;
    return texts;
}

// vsnprintf returns the full length even when it cuts: 511 characters fit the stack buffer, 512
// take the second pass on the heap. A format failure gives an empty text.
std::string formatText(const char* format, va_list args)
{
    char small[512];
    // A pass uses up its va_list, so each one works on a copy and args stays usable for the
    // second.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return {};
    if (static_cast<std::size_t>(n) < sizeof small)
        return std::string(small, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    va_copy(copy, args);
    std::vsnprintf(out.data(), out.size(), format, copy);
    va_end(copy);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

int clampToInt(long long v)
{
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// An empty or negative range counts as 1, which keeps the percent divisions from dividing by zero.
long long progressTotal()
{
    long long total = g_progressTotal.load();
    return total <= 0 ? 1 : total;
}

void writeStdout(const std::string& text)
{
    // The prompt has no newline, so without the flush it could stay buffered while confirm already
    // waits for the answer.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Closed covers end of input as well as read errors. confirm takes everything except Line as a no.
enum class LineRead { Line, Interrupted, Closed };

// One line from fd 0, read byte by byte so that nothing is buffered past the
// LF for the next question.  At most 255 bytes are kept; the rest of a long
// line is read and dropped.
LineRead readAnswerLine(std::string& line)
{
    constexpr std::size_t kKeep = 255;
    line.clear();
    std::size_t total = 0;
    for (;;) {
        char c;
        ssize_t n = ::read(0, &c, 1);
        if (n < 0)
            return errno == EINTR ? LineRead::Interrupted : LineRead::Closed;
        if (n == 0)
            return LineRead::Closed;
        if (c == '\n')
            break;
        if (line.size() < kKeep)
            line.push_back(c);
        ++total;
    }
    // total also counts dropped bytes, so equality means the line was kept whole. In a cut line
    // the last kept byte is not the line's end, and a CR there stays.
    if (total == line.size() && !line.empty() && line.back() == '\r')
        line.pop_back();
    return LineRead::Line;
}

} // namespace

// Returns result unchanged, so a caller can report and return in one statement. The silent mark
// and the filter suppress only the display: the text is already stored and the beep played.
int Report(int result, int type, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = formatText(format, args);
    va_end(args);
    {
        std::lock_guard lock(g_reportMutex);
        g_reportText = text;
    }

    int kind = type & 0xFF;
    if (kind == REPORT_ERROR || kind == REPORT_WARNING)
        ErrorBeep();
    else if (kind == REPORT_INFO)
        OkBeep();

    if (type & 0xFF00)
        return result;

    int level = g_msgFilterLevel.load();
    // With level 1 a warning (5) still passes and information (6) does not; with level 2 only
    // errors (7) pass.
    if (level >= 3 || (level == 2 && kind != REPORT_ERROR) || (level == 1 && kind == REPORT_INFO))
        return result;

    if (isGangMode())
        hooks().statusLine(text, true);
    else if (g_consoleMode)
        hooks().conPrint(text);
    else
        hooks().showBox(text, 0);
    return result;
}

std::string GetReportText()
{
    std::lock_guard lock(g_reportMutex);
    return g_reportText;
}

void ShowOkBox()
{
    hooks().showBox("        OK                     ", MB_ICONINFORMATION);
}

void OkBeep()
{
    if (isGangMode() || optSound == 0)
        return;
    Tone(500, 100);
    Tone(800, 100);
}

void ErrorBeep()
{
    if (isGangMode() || optSound == 0)
        return;
    Tone(400, 100);
    Tone(300, 100);
    Tone(200, 100);
}

void Tone(int hz, int ms)
{
    static TracingToneSink* const tracingSink = new TracingToneSink;  // outlives exit
    // Looked up on every call, so a sink installed later takes effect at the next tone.
    IToneSink* sink = installedToneSink();
    (sink ? sink : tracingSink)->tone(hz, ms);
}

// Gang mode cannot wait for an answer: it shows the question as a status and answers no, before
// optPrgConf is looked at.
int confirm(const std::string& question, int flags)
{
    if (isGangMode()) {
        hooks().statusLine(question, true);
        return -1;
    }
    if (optPrgConf == 0 && (flags & 0x80) == 0)
        return 0;

    if (g_consoleMode) {
        writeStdout(question + " [Y]/N: ");
        std::string line;
        if (readAnswerLine(line) != LineRead::Line)
            return -1;
        // Ctrl-C during the read overrides what was typed, including the empty line that would
        // count as yes.
        if (g_ctrlCPressed)
            return -1;
        if (line.empty()) {
            writeStdout("Y\n");
            return 0;
        }
        // Only the first character counts: "yes" is a yes, " y" with a leading blank is a no.
        return line[0] == 'Y' || line[0] == 'y' ? 0 : -1;
    }

    return hooks().showMessage(translate("Confirmation"), question, MB_YESNO) == IDYES ? 0 : -1;
}

void RequestAbort() { g_abortFlag = 1; }

// Reading and clearing are one atomic step, so a request arriving in between is not lost, and one
// request stops one taker.
int TakeAbortRequest() { return g_abortFlag.exchange(0); }

int CheckAbort() { return g_abortFlag.exchange(0); }

void progressRange(long long from, long long to)
{
    g_progressTotal = to - from;
    g_progressDone = 0;
}

void progressReset() { g_lastPercent = 0; }

// When ouprc says stop, the running link exchange is ended too, before the caller sees -1.
int progressStep(long long count)
{
    if (ouprc(count) != 0) {
        hooks().abortExchange();
        return -1;
    }
    return 0;
}

int ouprc(long long count)
{
    // The atomic += yields the new sum, so count is included: with a total of 2000, 500 done and a
    // step of 250, the result is 75000 / 2000 = 37 percent.
    long long done = g_progressDone += count;
    int percent = clampToInt(done * 100 / progressTotal());
    g_traceLog.printf("ouprc proc=%d proco=%d\n", percent, g_lastPercent.load());
    if (percent > g_lastPercent.load()) {
        if (hooks().ReportProgress(percent) < 0)
            return -1;
        g_lastPercent = percent;
    }
    return 0;
}

int ouprcs(const unsigned char* answer, int size, long long requestAddress, long long requestSize)
{
    // op, 24-bit address (LSB first), flags (bit 0: second pass), first-pass share
    if (answer == nullptr || size < 6)
        return TakeAbortRequest();
    int op = answer[0];
    // Bytes 34 12 00 give address 0x1234.
    long long address = answer[1] | (answer[2] << 8) | (answer[3] << 16);
    bool secondPass = (answer[4] & 1) != 0;
    // The share is a signed byte: 0xFF reads as -1 and becomes 0.
    long long weight = std::clamp<long long>(static_cast<signed char>(answer[5]), 0, 100);

    long long position, span;
    // For these two operations the address is measured against the whole device, for others
    // against the current request.
    if (op == 3 || op == 0x20) {
        position = address;
        span = hooks().deviceSize();
    } else {
        position = address - requestAddress;
        span = requestSize;
    }
    span = std::max<long long>(span, 1);
    position = std::clamp<long long>(position, 0, span);

    // Scaled by 100. With span 1000 and share 40, position 500 gives 200 units in the first pass
    // and 700 in the second; the first ends at 400, exactly where the second starts.
    long long value = secondPass ? position * (100 - weight) + weight * span : position * weight;
    int percent = clampToInt((g_progressDone.load() + value / 100) * 100 / progressTotal());
    g_traceLog.printf("ouprcs cur=%d old=%d\n", percent, g_lastPercent.load());
    if (percent > g_lastPercent.load()) {
        if (hooks().ReportProgress(percent) != 0)
            return -1;
        g_lastPercent = percent;
    }
    return TakeAbortRequest();
}

// Returns -1 on every path. A code outside the table is only traced, with no report or beep.
int fileError(int code)
{
    if (code < 0 || code >= kFileErrorCount) {
        g_traceLog.printf("fileError: unknown code %d\n", code);
        return -1;
    }
    FileErrorTexts& texts = *fileErrorTexts();
    std::call_once(texts.once, [&texts] {
        for (int i = 0; i < kFileErrorCount; ++i)
            texts.text[i] = translate(kFileErrorTerms[i]);
    });
    // A translation is text, never a format.
    Report(0, REPORT_ERROR, "%s", texts.text[code].c_str());
    return -1;
}

void fatalError(const std::string& text)
{
    hooks().showBox("qm505/qm401" + text, 0);
    // _Exit runs no destructors or exit handlers and need not flush streams, so pending output is
    // written here first.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

namespace {
// strerror_r comes in two flavours; either way the text ends up in buf or is returned.
[[maybe_unused]] const char* strerrorText(int rc, const char* buf) { return rc == 0 ? buf : "Unknown error"; }
// Overload resolution on the return type picks the right variant: int for POSIX, char* for GNU.
// The other one stays unused.
[[maybe_unused]] const char* strerrorText(const char* rc, const char*) { return rc; }
} // namespace

std::string GetLastErrorText()
{
    // Saved first, since later calls may change errno. Call this directly after the failing call.
    int err = errno;
    char buf[256] = {};
    return strerrorText(strerror_r(err, buf, sizeof buf), buf);
}

void ShowLastError() { hooks().showBox(GetLastErrorText(), 0); }

void resetMessagesState()
{
    g_msgFilterLevel = 0;
    g_abortFlag = 0;
    g_progressTotal = 1;
    g_progressDone = 0;
    g_lastPercent = 0;
    {
        std::lock_guard lock(g_reportMutex);
        g_reportText.clear();
    }
    // The block is freed here, so no other thread may be inside fileError at this time.
    delete fileErrorTexts();
    fileErrorTexts() = new FileErrorTexts;
}
