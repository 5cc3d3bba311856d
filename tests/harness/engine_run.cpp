// engine_run: one device operation through the real link stack against the
// programmer simulator, started in-process on a pty or the USB stand-in.
//
//   engine_run [--link com|usb] --profile NAME [--device-fill ramp|ff|00|7f]
//              [--device-file F] [--load FILE] [--buffer-fill ramp|ff|00]
//              [--poke-device A=V]... [--poke-buffer A=V]... [--ident HEX]
//              --op read|program|compare|blank|datafit|idents|config-read|vectors|misc:N[:HEXDATA]
//              [--save F] [--save-jed F] [--dump-device F] [--requests F] [--confirm]
//
// Runs in console mode; exit 0 when the operation returned 0, 1 when it
// failed, 2 on a bad command line or set-up.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "buffers/data_exch.h"
#include "buffers/device_blocks.h"
#include "buffers/device_context.h"
#include "buffers/file_layer.h"
#include "buffers/jedec.h"
#include "common/file_helpers.h"
#include "common/hooks.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "engine/device_ops.h"
#include "engine/engine_context.h"
#include "engine/engine_hooks.h"
#include "engine/misc_write.h"
#include "engine/op_shared.h"
#include "link/link_context.h"
#include "link/packet_port.h"
#include "link/port_choice.h"
#include "link/request_queue.h"
#include "tests/engine/device_profiles.h"
#include "tests/engine/sim_port.h"
#include "tests/progsim/sim_server.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Passes everything to the real port and keeps the frames it wrote.
class RecordingPort : public IISerial {
public:
    // Borrows the port without owning it, so the inner port must outlive this object.
    explicit RecordingPort(IISerial* inner) : m_inner(inner) {}
    void resetRx() override { m_inner->resetRx(); }
    int open() override { return m_inner->open(); }
    int open(int n) override { return m_inner->open(n); }
    int close() override { return m_inner->close(); }
    int writePacket(const std::vector<unsigned char>& frame) override
    {
        // Kept before the write is tried, so a frame whose write fails is in the list too.
        written.push_back(frame);
        return m_inner->writePacket(frame);
    }
    int readByte(int units) override { return m_inner->readByte(units); }
    int purge() override { return m_inner->purge(); }
    int drain() override { return m_inner->drain(); }
    int resetPipes() override { return m_inner->resetPipes(); }
    std::string getName() override { return m_inner->getName(); }
    void setAutoScan(int flag) override { m_inner->setAutoScan(flag); }

    // Frames in write order, exactly as handed to the port, link framing included. main decodes
    // them after the operation.
    std::vector<Bytes> written;

private:
    IISerial* m_inner;
};

// An empty string means the option was not given, and main then skips that step. Pokes keep their
// order, so the last one at an address wins.
struct Options {
    std::string link = "com";
    std::string profile;
    std::string deviceFill, deviceFile, load, bufferFill, ident, op, save, saveJed, dumpDevice, requests;
    std::vector<std::pair<uint32_t, uint8_t>> pokeDevice, pokeBuffer;
    bool confirm = false;
};

// Serves set-up failures as well as bad options, since both end with exit code 2.
int usage(const char* why)
{
    std::fprintf(stderr, "engine_run: %s\n", why);
    return 2;
}

bool parsePoke(const char* text, std::vector<std::pair<uint32_t, uint8_t>>& out)
{
    const char* eq = std::strchr(text, '=');
    if (!eq)
        return false;
    // "0x10=0xAA" gives address 16 and value 0xAA, as strtoul stops at the equals sign. Values are
    // cut to a byte, so 0x1FF becomes 0xFF.
    out.emplace_back(static_cast<uint32_t>(std::strtoul(text, nullptr, 0)),
                     static_cast<uint8_t>(std::strtoul(eq + 1, nullptr, 0)));
    return true;
}

Bytes parseHex(const std::string& text)
{
    Bytes out;
    // Takes two digits at a time with no separators: "12AB" gives 12 and AB. A single digit left
    // at the end is dropped, so "12A" gives just 12.
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
    return out;
}

Bytes filled(const std::string& kind, size_t n)
{
    Bytes b(n, 0xFF);
    // The ramp wraps after 256 bytes. A kind that is not listed fills with FF.
    for (size_t i = 0; i < n; ++i)
        b[i] = kind == "ramp" ? static_cast<uint8_t>(i) : kind == "00" ? 0x00 : kind == "7f" ? 0x7F : 0xFF;
    return b;
}

bool writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

Bytes readFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty vector.
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The device area the main image lives in.
std::string mainArea()
{
    // Tests PLD before PLM, as the choice of area in main does; the two must agree for fills,
    // pokes and dumps to reach the same memory.
    return isPld() ? "pld" : isPlm() ? "plm" : "main";
}

// Needs an open link. -2 is the answer for an unknown operation, which main turns into a usage
// error; other results pass through, with 0 as success.
int runOperation(const std::string& op)
{
    if (op == "read")
        return readDevice(-1, -1);
    if (op == "program") {
        // clampRange gets both limits by reference and works them out for exchange 0 with a ROM,
        // otherwise for exchange 2. programDevice is then called with the result.
        long from = -1, to = -1;
        clampRange(getExch(isRom() ? 0 : 2), from, to);
        return programDevice(from, to);
    }
    if (op == "compare")
        return compareDevice(-1, -1);
    if (op == "blank")
        return blankCheck();
    if (op == "datafit")
        return dataFitCheckDevice();
    if (op == "idents")
        return readIdents();
    if (op == "config-read")
        return readConfig(0);
    if (op == "vectors")
        return checkTestVectors();
    if (op.compare(0, 5, "misc:") == 0) {
        // For "misc:3:12AB" the rest is "3:12AB", so n is 3 and the data bytes are 12 and AB.
        // Without a second colon the whole rest is the number.
        const std::string rest = op.substr(5);
        const size_t colon = rest.find(':');
        const int n = std::atoi(rest.substr(0, colon).c_str());
        if (n < 0 || n > 8)
            return -2;
        Selection sel;
        // Bytes not given in the data stay FF; data longer than the selection is cut off by the
        // copy.
        sel.fill(0xFF);
        if (colon != std::string::npos) {
            const Bytes data = parseHex(rest.substr(colon + 1));
            std::copy_n(data.begin(), std::min(data.size(), sel.size()), sel.begin());
        }
        return miscwr(n, sel.data(), false);
    }
    return -2;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        // Tested before a value is fetched, because it is the one option without a value.
        if (a == "--confirm") {
            o.confirm = true;
            continue;
        }
        // The value is fetched before the name is checked, so an unknown word at the very end is
        // reported as missing its value.
        if (!(v = value()))
            return usage(("missing value of " + a).c_str());
        if (a == "--link") o.link = v;
        else if (a == "--profile") o.profile = v;
        else if (a == "--device-fill") o.deviceFill = v;
        else if (a == "--device-file") o.deviceFile = v;
        else if (a == "--load") o.load = v;
        else if (a == "--buffer-fill") o.bufferFill = v;
        else if (a == "--ident") o.ident = v;
        else if (a == "--op") o.op = v;
        else if (a == "--save") o.save = v;
        else if (a == "--save-jed") o.saveJed = v;
        else if (a == "--dump-device") o.dumpDevice = v;
        else if (a == "--requests") o.requests = v;
        else if (a == "--poke-device") { if (!parsePoke(v, o.pokeDevice)) return usage("bad --poke-device"); }
        else if (a == "--poke-buffer") { if (!parsePoke(v, o.pokeBuffer)) return usage("bad --poke-buffer"); }
        else return usage(("unknown option " + a).c_str());
    }
    if (o.op.empty() || o.profile.empty() || (o.link != "com" && o.link != "usb"))
        return usage("--profile and --op are required; --link is com or usb");

    // The hook layers go in before the profile is selected. The device type and sizes used below
    // depend on that selection, so it has to precede the fills, the load and the operation.
    g_consoleMode = true;
    optPrgConf = o.confirm ? 1 : 0;
    installBuffersLayer();
    installLinkHooks();
    installEngineHooks();
    const progsim::Profile* profile = enginetest::selectProfile(o.profile);
    if (!profile)
        return usage(("unknown profile " + o.profile).c_str());
    const std::string module = profile->module;

    // A writable array, since mkdtemp puts the final name into it; dir points into this array.
    char dirTemplate[] = "/tmp/engine_run.XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir)
        return usage("no temporary directory");
    progsim::Config cfg;
    cfg.link = o.link == "com" ? progsim::LinkKind::Com : progsim::LinkKind::Usb;
    progsim::SimServer server(cfg);
    std::string error;
    if (o.link == "com") {
        const std::string path = std::string(dir) + "/com7";
        if (!server.startCom(path, &error))
            return usage(error.c_str());
        // Maps the port name to the path the simulator opened, as in
        // "COM7=/tmp/engine_run.ab12cd/com7". It must be in the environment before openPort runs.
        setenv("ZEL_COM_PORTS", ("COM7=" + path).c_str(), 1);
        linkPort = "COM7";
        linkUsbCom = 1;
    } else {
        if (!server.startUsb(std::string(dir) + "/prog0.usb", &error))
            return usage(error.c_str());
        // Here the variable names the directory, not the prog0.usb entry inside it.
        setenv("ZEL_USB_BACKEND", (std::string("sim:") + dir).c_str(), 1);
        linkPort = "USB0";
        linkUsbCom = 0;
    }

    // The device as the test asks for it.
    server.withCore([&](progsim::Core& core) {
        progsim::DeviceMemory& m = core.memory(module);
        // A reference into the simulator's own memory, so fills and pokes act on the device
        // itself. They run as fill, file, then pokes, which lets a poke alter single bytes of a
        // loaded image.
        std::vector<uint8_t>& area = isPld() ? m.pld : isPlm() ? m.plm : m.main;
        if (!o.deviceFill.empty())
            area = filled(o.deviceFill, area.size());
        if (!o.deviceFile.empty()) {
            // The same layout the dump writes.
            std::string why;
            if (!core.setArea(module, mainArea(), readFile(o.deviceFile), &why))
                std::fprintf(stderr, "engine_run: %s\n", why.c_str());
        }
        for (auto [a, val] : o.pokeDevice)
            if (a < area.size())
                area[a] = val;
        if (!o.ident.empty()) {
            // Cleared first, so a short identifier is padded with zeros: "1234" leaves 12 34
            // followed by 00.
            m.ident.fill(0);
            const Bytes id = parseHex(o.ident);
            std::copy_n(id.begin(), std::min<size_t>(id.size(), m.ident.size()), m.ident.begin());
        }
    });
    DeviceContext& d = devCtx();
    if (!o.bufferFill.empty()) {
        const Bytes b = filled(o.bufferFill, d.devSize);
        std::copy(b.begin(), b.end(), d.mainBuf.begin());
    }
    if (!o.load.empty()) {
        // The set-up's own load prints nothing; its errors go to stderr.
        const auto conPrint = hooks().conPrint;
        std::vector<std::string> said;
        hooks().conPrint = [&said](const std::string& text) { said.push_back(text); };
        const int loaded = fileLoadSave(FILE_MEM_ALL, 1, 0, d.devSize, 0, o.load, "rb", FMT_AUTO);
        // Restored at once, because the temporary hook refers to the local list, which is gone
        // after this block.
        hooks().conPrint = conPrint;
        if (loaded != 0) {
            for (const std::string& line : said)
                std::fprintf(stderr, "%s\n", line.c_str());
            return usage(("cannot load " + o.load).c_str());
        }
    }
    // Applied after the fill and the file load, so pokes have the last word. Addresses beyond the
    // buffer are skipped.
    for (auto [a, val] : o.pokeBuffer)
        if (a < d.mainBuf.size())
            d.mainBuf[a] = val;

    initPacketPool();
    if (openPort(-1) != 0)
        return usage("cannot open the link");
    // Wrapped around the port once openPort has succeeded, so traffic from opening the link is not
    // recorded. The object lives until main returns, as g_link keeps its address.
    RecordingPort recorder(g_link.ser);
    g_link.ser = &recorder;

    const int result = runOperation(o.op);
    if (result == -2)
        return usage(("unknown operation " + o.op).c_str());

    // The outputs below are written for a failed operation too, so its partial result can be
    // examined.
    if (!o.save.empty())
        writeFile(o.save, Bytes(d.mainBuf.begin(), d.mainBuf.begin() + d.devSize));
    if (!o.saveJed.empty())
        saveFuseFile(o.saveJed, FileRange{});
    // Goes through withCore while the server is still running, and names the area the same way as
    // --device-file, so a dump can be fed back in.
    if (!o.dumpDevice.empty())
        server.withCore([&](progsim::Core& core) { writeFile(o.dumpDevice, core.area(module, mainArea())); });
    if (!o.requests.empty()) {
        std::vector<enginetest::Bytes> frames;
        const bool com = o.link == "com";
        for (const Bytes& w : recorder.written) {
            Bytes f;
            for (size_t i = 0; i < w.size(); ++i) {
                f.push_back(w[i]);
                // On the COM link, the byte after a 0x7F past the first position is dropped: 7F 10
                // 7F 7F 22 becomes 7F 10 7F 22. The leading 7F is exempt, and USB frames are
                // copied unchanged.
                if (com && i > 0 && w[i] == 0x7F && i + 1 < w.size())
                    ++i;
            }
            frames.push_back(f);
        }
        std::ofstream out(o.requests);
        for (const enginetest::Request& r : enginetest::requestsOf(frames))
            out << r.line() << "\n";
    }
    // Closes the real port through the recorder, then stops the server, and removes the directory
    // last because the link's path lies in it.
    g_link.ser->close();
    server.stop();
    std::error_code ignored;
    // The error code overload does not throw, so a failed clean-up leaves the exit code to the
    // operation.
    std::filesystem::remove_all(dir, ignored);
    return result == 0 ? 0 : 1;
}
