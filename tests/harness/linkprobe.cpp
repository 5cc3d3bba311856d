// linkprobe: drives the link from the command line.
//
//   linkprobe --port COM7|USB0|/dev/... [--tm-mul MS] [--module NAME]
//             (--ver | --raw HEX | --hold S | --read PA SZ)
//   linkprobe --list
//
// --ver prints "<banner> <date> sn=<n> model=<0|1>"; --raw writes the bytes
// as given and prints the answer, unstuffed on COM, with its checksum;
// --list prints each USB device with "busy" or "free"; --hold keeps the port
// open for S seconds; --read runs one queued read and prints its data.
// Exit 0 on success, 1 on a link failure, 2 on a bad command line.

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "link/device_fields.h"
#include "link/link_context.h"
#include "link/link_control.h"
#include "link/link_hooks.h"
#include "link/packet_port.h"
#include "link/port_choice.h"
#include "link/request_queue.h"

namespace {

// Returns the exit code for a bad command line, so callers can write return usage().
int usage()
{
    std::fprintf(stderr,
                 "usage: linkprobe --port NAME [--tm-mul MS] [--module NAME] (--ver | --raw HEX | --hold S | "
                 "--read PA SZ)\n       linkprobe --list\n");
    return 2;
}

// Blanks and colons are dropped before the digits are paired, so "7F 01:02" gives three bytes. An
// empty or odd digit count is refused, as is any other character. Bytes are appended to out, which
// the caller passes in empty.
bool parseHex(const char* text, std::vector<uint8_t>& out)
{
    std::string digits;
    for (const char* p = text; *p; ++p) {
        if (std::isxdigit(static_cast<unsigned char>(*p)))
            digits += *p;
        else if (*p != ' ' && *p != ':')
            return false;
    }
    if (digits.empty() || digits.size() % 2)
        return false;
    for (size_t i = 0; i < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
    return true;
}

std::string hexLine(const std::vector<uint8_t>& b)
{
    std::string s;
    // Room for a blank, two digits and the NUL.
    char buf[4];
    for (size_t i = 0; i < b.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", b[i]);
        s += buf;
    }
    return s;
}

// Sets the link kind and the port name before openPort() is called. A name starting with USB, such
// as USB0, sets linkUsbCom to 0; COM7 or a /dev path sets it to 1. On success the caller has to
// close g_link.ser.
int openLink(const std::string& port)
{
    if (port.compare(0, 3, "USB") == 0) {
        linkUsbCom = 0;
    } else {
        linkUsbCom = 1;
    }
    linkPort = port;
    initPacketPool();
    if (openPort(-1) != 0) {
        std::fprintf(stderr, "linkprobe: cannot open %s\n", port.c_str());
        return -1;
    }
    return 0;
}

int doVer()
{
    // A negative result means no answer; otherwise the same value is the model number printed
    // below.
    int model = Ver();
    if (model < 0) {
        std::fprintf(stderr, "linkprobe: no version answer\n");
        return 1;
    }
    storeVersionRecord();
    std::printf("%s %s sn=%u model=%d\n", versionBanner().c_str(), versionDate().c_str(), getSerialNo(), model);
    return 0;
}

int doRaw(const std::vector<uint8_t>& bytes)
{
    // Goes straight to the port and past the request queue, so the bytes leave without a packet
    // being built around them.
    if (g_link.ser->writePacket(bytes) < 0) {
        std::fprintf(stderr, "linkprobe: write failed\n");
        return 1;
    }
    std::vector<uint8_t> wire;
    // The end of the answer is found by silence, not by its length field: the first byte is read
    // with 16 units, each later one with 2, and the first negative result ends the loop.
    for (int units = 16;; units = 2) {
        int b = g_link.ser->readByte(units);
        if (b < 0)
            break;
        wire.push_back(static_cast<uint8_t>(b));
    }
    if (wire.empty()) {
        std::fprintf(stderr, "linkprobe: no answer\n");
        return 1;
    }
    // One frame: unstuff after the start byte on COM.
    std::vector<uint8_t> frame;
    const bool com = isCom();
    // On COM a doubled 7F stands for one data byte 7F. The start byte at index 0 is left out of
    // the pairing, so 7F 10 7F 7F 05 becomes 7F 10 7F 05. On USB the bytes are copied unchanged.
    for (size_t i = 0; i < wire.size(); ++i) {
        frame.push_back(wire[i]);
        if (com && i > 0 && wire[i] == 0x7F && i + 1 < wire.size() && wire[i + 1] == 0x7F)
            ++i;
    }
    std::printf("%s\n", hexLine(frame).c_str());
    bool ok = false;
    if (frame.size() >= 4 && frame[0] == 0x7F) {
        // A 12-bit length: the low nibble of byte 1 is the high part and byte 2 the low part, so
        // 01 04 means 260. It covers the whole unstuffed frame, checksum included.
        const size_t len = ((frame[1] & 0x0F) << 8) | frame[2];
        if (len == frame.size()) {
            unsigned sum = 0;
            for (size_t i = 0; i + 1 < len; ++i) {
                // Adds with the carry wrapped round: FF + 02 = 257 becomes 2. The last byte must
                // bring the sum to 0 modulo 256. For 7F 00 04 the sum is 83, so the checksum has
                // to be 7D.
                sum += frame[i];
                if (sum > 255)
                    sum -= 255;
            }
            ok = ((sum + frame[len - 1]) & 0xFF) == 0;
        }
    }
    std::printf("length=%zu checksum %s\n", frame.size(), ok ? "ok" : "bad");
    return ok ? 0 : 1;
}

// Takes a packet from the pool, queues it with sendrq() and collects the answer with readrq(). The
// caller keeps sz within 1 to RDSZ, and sz bytes of the answer are printed.
int doRead(uint32_t pa, uint16_t sz)
{
    setPktFlags(1);
    ReqPacket* p = getPacket();
    if (!p)
        return 1;
    p->flags = getPktFlags();
    p->cm = CM_REA;
    p->sub = 0;
    p->pa = pa;
    p->sz = sz;
    int r = sendrq(p);
    ReqPacket* out = nullptr;
    if (r == 0)
        r = readrq(&out);
    if (out) {
        std::printf("%s\n", hexLine(std::vector<uint8_t>(out->data, out->data + sz)).c_str());
        // The answer packet goes back to the pool once its data is printed.
        putPacket(out);
    }
    // Runs after a failed read as well as after a good one.
    Abort();
    return r == 0 ? 0 : 1;
}

int doList()
{
    // Selects USB before the names and the busy list are asked for.
    linkUsbCom = 0;
    const std::vector<std::string> names = getUsbPortNames();
    const std::vector<uint8_t> busy = getUsbBusyList();
    // A name beyond the end of the busy list is shown as free.
    for (size_t i = 0; i < names.size(); ++i)
        std::printf("%s %s\n", names[i].c_str(), i < busy.size() && busy[i] ? "busy" : "free");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string port, action, rawHex;
    double holdSeconds = 0;
    uint32_t pa = 0;
    long sz = 0;
    g_consoleMode = true;
    linkDeviceFields().moduleName = "27C256";
    // The probe has no device library: another model only becomes current.
    linkServiceDoubles().reloadLibrary = [](int model) {
        g_link.g_programmerModel = model;
        return 0;
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves i on to the value, so the loop does not take it for an option. Gives null when the
        // command line has ended.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--port") {
            const char* v = next();
            if (!v)
                return usage();
            port = v;
        } else if (a == "--tm-mul") {
            const char* v = next();
            // atoi() gives 0 for text that is not a number, so this refuses that too.
            if (!v || std::atoi(v) <= 0)
                return usage();
            g_link.tm_mul = std::atoi(v);
        } else if (a == "--module") {
            const char* v = next();
            if (!v)
                return usage();
            linkDeviceFields().moduleName = v;
        } else if (a == "--ver" || a == "--list") {
            action = a;
        } else if (a == "--raw") {
            const char* v = next();
            if (!v)
                return usage();
            action = a;
            rawHex = v;
        } else if (a == "--hold") {
            const char* v = next();
            if (!v)
                return usage();
            action = a;
            holdSeconds = std::atof(v);
        } else if (a == "--read") {
            // Two statements fix the order: address first, then size. Base 0 accepts 0x100, 256
            // and 0400 as the same number.
            const char* v1 = next();
            const char* v2 = next();
            if (!v1 || !v2)
                return usage();
            action = a;
            pa = static_cast<uint32_t>(std::strtoul(v1, nullptr, 0));
            sz = std::strtol(v2, nullptr, 0);
            // Checked while still a long, before the cast to 16 bits could cut off the high part.
            if (sz <= 0 || sz > RDSZ)
                return usage();
        } else {
            return usage();
        }
    }
    if (action.empty())
        return usage();
    // Comes before the port check because listing needs no --port.
    if (action == "--list")
        return doList();
    if (port.empty())
        return usage();
    std::vector<uint8_t> raw;
    // Bad hex is refused before the port is opened.
    if (action == "--raw" && !parseHex(rawHex.c_str(), raw))
        return usage();
    if (openLink(port) != 0)
        return 1;
    int rc = 0;
    if (action == "--ver")
        rc = doVer();
    else if (action == "--raw")
        rc = doRaw(raw);
    else if (action == "--read")
        rc = doRead(pa, static_cast<uint16_t>(sz));
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(holdSeconds * 1000)));
    // Reached after every action that opened the link, failed ones included. With --hold 1.5 that
    // is after 1500 ms.
    g_link.ser->close();
    return rc;
}
