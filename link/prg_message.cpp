/*
 * Turns the programmer's messages and the link's error codes into translated text and shows them
 * through Report. A received message is wrapped in Message, formatPrgMessage picks the layout by
 * its first word, and prgMessage shows the result and, in mode 1, asks whether to go on. linkError
 * ends a failed exchange: besides showing the text it empties the request queue, so packets that
 * were queued belong to the pool afterwards.
 */
#include "link/prg_message.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "common/hooks.h"
#include "common/lang.h"
#include "common/messages.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "common/strings.h"
#include "link/device_fields.h"
#include "link/framing.h"
#include "link/link_context.h"
#include "link/link_control.h"
#include "link/port_choice.h"
#include "link/request_queue.h"
#include "platform/codepage.h"

namespace {

std::string vformat(const char* format, va_list args)
{
    // The measuring pass uses up its va_list, so it works on a copy and args stays good for the
    // second pass.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0)
        return {};
    // One byte more than the text, because vsnprintf also writes a NUL; the resize below takes it
    // off again.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

__attribute__((format(printf, 1, 2))) std::string format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string s = vformat(fmt, args);
    va_end(args);
    return s;
}

// Reads of the message never go past the bytes received.
struct Message {
    const uint8_t* bytes;
    int length;

    // An index outside the message reads as 0, so a short message gives zeros in its missing
    // fields.
    unsigned at(int k) const { return k >= 0 && k < length ? bytes[k] : 0u; }
    // Low byte first: 34 12 gives 0x1234.
    unsigned u16(int k) const { return at(k) | (at(k + 1) << 8); }
    unsigned long u32(int k) const
    {
        return static_cast<unsigned long>(u16(k)) | (static_cast<unsigned long>(u16(k + 2)) << 16);
    }
    // At most max bytes from k, up to a NUL.
    std::string text(int k, int max) const
    {
        std::string s;
        for (int i = k; i < length && i - k < max && bytes[i] != 0; ++i)
            s += static_cast<char>(bytes[i]);
        return s;
    }
};

std::string adapted(const char* term, bool word)
{
    std::string f = translateFormat(term);
    adaptFormat(f, word);
    return f;
}

std::string addressText(const char* term, const Message& m)
{
    // Byte 2 picks the width of both values; the address is in bytes 3 to 6. With 02 00 00 10 00
    // 00 00 FF 7F the address is 000010 and the values are FF and 7F. With byte 2 nonzero they are
    // the words at 7 and 9.
    const bool word = m.at(2) != 0;
    const std::string f = adapted(term, word);
    const unsigned a = word ? m.u16(7) : m.at(7);
    const unsigned b = word ? m.u16(9) : m.at(8);
    return format(f.c_str(), m.u32(3), a, b);
}

} // namespace

std::string formatPrgMessage(const uint8_t* message, int length)
{
    const Message m{message, std::max(length, 0)};
    switch (m.u16(0)) {
    case 0:
        return cp866ToUtf8(m.text(2, m.length));
    case 1:
        return translate("Sorry, no this format yet");
    case 2:
        return addressText(" Program error \nAddress:%06lX Buffer:%02X Device:%02X", m);
    case 3:
        return addressText(" Device not blank \nAddress:%06lX Need:%02X Device:%02X", m);
    case 4: {
        const int n = static_cast<int8_t>(m.at(2));
        // At most 20 idents of each list are shown, but the second list starts after all n of the
        // first: n = 25 shows 20 from byte 3 and 20 from byte 28. A negative n shows none.
        const int shown = std::clamp(n, 0, 20);
        const std::string value = adapted(" %02X", false);
        std::string text = translate(" Warning \nReal idents do not match with expected ones\n");
        text += translate("Expected:");
        for (int i = 0; i < shown; ++i)
            text += format(value.c_str(), m.at(3 + i));
        text += translate("\n    Real:");
        for (int i = 0; i < shown; ++i)
            text += format(value.c_str(), m.at(3 + n + i));
        return text;
    }
    case 5:
        return addressText(" Erase error \nAddress:%06lX Buffer:%02X Device:%02X", m);
    case 6:
        return addressText(" Error \n Write 2 Address:%06lX Need:%02X Device:%02X", m);
    case 7:
        return addressText(" Error \n Write 3 Address:%06lX Need:%02X Device:%02X", m);
    case 8: {
        const int len = std::clamp(static_cast<int>(static_cast<int8_t>(m.at(4))), 0, 84);
        const std::string s1 = cp866ToUtf8(m.text(5, len));
        const std::string s2 = cp866ToUtf8(m.text(5 + len, len));
        // The width is the vector's length in the message, the precision its byte size after
        // conversion. Ten Cyrillic letters become 20 UTF-8 bytes, and a precision of 10 would cut
        // the text in half.
        return format(translateFormat(" Test vector %d failed \n %*.*s \n %*.*s "), static_cast<int>(m.u16(2)),
                      len, static_cast<int>(s1.size()), s1.c_str(), len, static_cast<int>(s2.size()),
                      s2.c_str());
    }
    default:
        return translate("Unknown message format received from programmer");
    }
}

int prgMessage(const uint8_t* message, int length, int mode)
{
    static const int kTypes[] = {REPORT_ERROR, REPORT_WARNING | REPORT_SILENT, REPORT_INFO};
    const int type = kTypes[std::clamp(mode, 0, 2)];
    const std::string text = formatPrgMessage(message, length);
    // Passed as an argument, not as the format, so a percent sign in the programmer's text is
    // printed as it is.
    Report(S_SHOWN, type, "%s", text.c_str());
    if (mode != 1)
        return S_SHOWN;
    if (isGangMode()) {
        hooks().statusLine(text, false);
        return -1;
    }
    const std::string question = text + "\n" + translate("Continue operation ?");
    const int answer = confirm(question, 0x480);
    // Checked before the answer, so a console break overrules a yes.
    if (g_ctrlCPressed)
        return -1;
    if (answer == 0) {
        g_link.selOptionWord = 0;
        return S_MORE;
    }
    return S_SHOWN;
}

std::string linkErrorText(int code)
{
    // The class is the code without its low byte, taken as unsigned so that negative codes match
    // too: S_TMO, -512, is 0xFFFFFE00, and -1 falls into 0xFFFFFF00.
    const unsigned cls = static_cast<unsigned>(code) & ~0xFFu;
    const unsigned low = static_cast<unsigned>(code) & 0xFFu;
    switch (cls) {
    case 0x0100: return format(translateFormat("Command sequence (%02X) inside packet"), low);
    case 0x0200: return translate("Check summ error");
    case 0x0300: return translate("Bad packet size");
    case 0x0400: return translate("Bad address of data in packet");
    case 0x0500: return translate("Upgrade your device library for full support of this device");
    case 0x0600:
        return format(translateFormat("Module %s not found in module library"), curModuleName().c_str());
    case 0x0700:
        return format(translateFormat("Module library %s not found"), curModuleLibraryPath().c_str());
    case 0x0800: return translate("Asking for data witout request");
    case 0x0900: return translate("Data packet from programmer without request");
    case 0x0B00: return translate("Error reading library");
    case 0xFFFFF000: return translate("More retry needed");
    case 0xFFFFF100: return translate("Too large data sequience without command");
    case 0xFFFFF200: return format(translateFormat("Unknown command from programmer (%02X)"), low);
    case 0xFFFFFD00: return {};
    case 0xFFFFFE00: return translate("Time-out during waiting data");
    case 0xFFFFFF00:
        if (isCom())
            return format(translateFormat("Programmer is not connected to %s"), linkPort.c_str());
        return translate("Programmer is not connected to USB");
    default:
        return format(translateFormat("Unidentified communication error (%04X)"), static_cast<unsigned>(code));
    }
}

// What remains as severe is too much data without a command, a time-out, no connection, and a
// class that linkErrorText does not list.
bool isSevereLinkError(int code)
{
    switch (static_cast<unsigned>(code) & ~0xFFu) {
    case 0x0100: case 0x0200: case 0x0300: case 0x0400: case 0x0500: case 0x0600: case 0x0700:
    case 0x0800: case 0x0900: case 0x0B00: case 0xFFFFF000: case 0xFFFFF200: case 0xFFFFFD00:
        return false;
    default:
        return true;
    }
}

void linkError(int code, int retriesDone)
{
    const std::string text = linkErrorText(code);
    // After used-up retries a report is made even when the text is empty; otherwise an empty text
    // means the message was already shown.
    if (retriesDone)
        Report(-1, REPORT_ERROR,
               translateFormat(" Communication error \nRetry counter done\nLast error code (%04X)\n%s"),
               static_cast<unsigned>(code), text.c_str());
    else if (!text.empty())
        Report(-1, REPORT_ERROR, "%s", text.c_str());
    if (isSevereLinkError(code))
        checkPrgId(1);
    flushrq();
}
