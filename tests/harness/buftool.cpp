// buftool: runs the buffers' real load, save and checksum paths on a device
// set up from the command line, for the cross-checks against other tools.
//
//   buftool save [device] [range] [--image FILE] [--poke A=HH]... OUT
//   buftool load [device] [range] [--init] IN OUT      (OUT gets [0, size))
//   buftool jed-save|pof-save --fuses N [--row R] [--name NAME] FUSES OUT
//   buftool jed-load|pof-load --fuses N [--yes] IN FUSES
//   buftool sum [--size N] IMAGE
//
// device: --size N --class C --blank HH --width W, class 6: --eeprom N
//   --ee-base A --cfg N --cfg-addr A --boot-addr A --odd-zero
// range:  --from A --to A (inclusive) --offset A --format bin|hex|srec|auto
// Fuse files are packed 8 fuses per byte, fuse 0 in bit 0.  --image is read
// as a binary file: the main image, then the EEPROM, then the configuration.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "buffers/block_file.h"
#include "buffers/buffer_hooks.h"
#include "buffers/checksums.h"
#include "buffers/data_exch.h"
#include "buffers/device_context.h"
#include "buffers/file_layer.h"
#include "buffers/fuse_map.h"
#include "buffers/jedec.h"
#include "common/hooks.h"

namespace {

struct Options {
    std::string command;
    std::vector<std::string> files;
    uint32_t size = 0;
    bool haveSize = false;
    uint32_t cls = 0;
    uint8_t blank = 0xFF;
    // Needed because the default depends on the device: a memory device starts from 0xFF, while
    // setupPld uses 0x00 unless --blank was given.
    bool haveBlank = false;
    unsigned width = 8;
    uint32_t eeprom = 0, eeBase = 0, cfg = 0, cfgAddr = 0, bootAddr = 0;
    bool oddZero = false;
    std::string image;
    std::vector<std::pair<uint32_t, uint8_t>> pokes;
    uint32_t from = 0;
    // Inclusive last address, or -1 when --to is absent. The 64-bit type keeps that mark apart
    // from every 32-bit address.
    int64_t to = -1;
    uint32_t offset = 0;
    bool init = false;
    uint32_t format = FMT_AUTO;
    // Lets runSave tell an explicit "auto" from no option at all: saving without --format writes
    // Intel HEX, while loading keeps FMT_AUTO.
    bool haveFormat = false;
    uint32_t fuses = 0;
    uint32_t row = 20;
    std::string name = "DEVICE";
    bool yes = false;
};

// Exit status 2 means a bad command line; failed file work ends with 1. Callers rely on this
// function not returning, so they carry on without an else.
[[noreturn]] void usage(const char* why)
{
    std::fprintf(stderr, "buftool: %s\n", why);
    std::exit(2);
}

// Base 0 accepts decimal, 0x hex and leading-zero octal, so "010" is 8. Empty text, trailing
// characters and values above 32 bits end in usage(); "-1" wraps to a huge value and is refused
// too.
uint32_t number(const char* text)
{
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 0);
    if (!text[0] || *end || v > 0xFFFFFFFFull)
        usage((std::string("bad number: ") + text).c_str());
    return static_cast<uint32_t>(v);
}

Options parse(int argc, char** argv)
{
    if (argc < 2)
        usage("no command");
    Options o;
    o.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        // Advances the loop's own i, so the value is consumed here and is not parsed again as an
        // option or a file name.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                usage((a + " needs a value").c_str());
            return argv[++i];
        };
        if (a == "--size") {
            o.size = number(value());
            o.haveSize = true;
        } else if (a == "--class") {
            o.cls = number(value());
        } else if (a == "--blank") {
            // Base 16 with or without a prefix, unlike number(): "10" means 0x10 here.
            o.blank = static_cast<uint8_t>(std::strtoul(value(), nullptr, 16));
            o.haveBlank = true;
        } else if (a == "--width") {
            o.width = number(value());
        } else if (a == "--eeprom") {
            o.eeprom = number(value());
        } else if (a == "--ee-base") {
            o.eeBase = number(value());
        } else if (a == "--cfg") {
            o.cfg = number(value());
        } else if (a == "--cfg-addr") {
            o.cfgAddr = number(value());
        } else if (a == "--boot-addr") {
            o.bootAddr = number(value());
        } else if (a == "--odd-zero") {
            o.oddZero = true;
        } else if (a == "--image") {
            o.image = value();
        } else if (a == "--poke") {
            std::string p = value();
            std::size_t eq = p.find('=');
            if (eq == std::string::npos)
                usage("--poke wants ADDR=HH");
            // The two halves use different bases: "16=10" stores 0x10 at address 16.
            o.pokes.emplace_back(number(p.substr(0, eq).c_str()),
                                 static_cast<uint8_t>(std::strtoul(p.c_str() + eq + 1, nullptr, 16)));
        } else if (a == "--from") {
            o.from = number(value());
        } else if (a == "--to") {
            o.to = number(value());
        } else if (a == "--offset") {
            o.offset = number(value());
        } else if (a == "--init") {
            o.init = true;
        } else if (a == "--format") {
            std::string f = value();
            o.haveFormat = true;
            if (f == "bin")
                o.format = FMT_BINARY;
            else if (f == "hex")
                o.format = FMT_HEX;
            else if (f == "srec")
                o.format = FMT_SREC;
            else if (f == "auto")
                o.format = FMT_AUTO;
            else
                usage("--format is bin, hex, srec or auto");
        } else if (a == "--fuses") {
            o.fuses = number(value());
        } else if (a == "--row") {
            o.row = number(value());
        } else if (a == "--name") {
            o.name = value();
        } else if (a == "--yes") {
            o.yes = true;
        } else if (a.size() > 1 && a[0] == '-') {
            usage(("unknown option " + a).c_str());
        } else {
            o.files.push_back(a);
        }
    }
    return o;
}

// Exits with status 1 when the file cannot be opened, so callers need no error path for that case.
std::string readAll(const std::string& path)
{
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::string out;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, fp)) > 0;)
        out.append(buf, n);
    std::fclose(fp);
    return out;
}

bool writeAll(const std::string& path, const void* data, std::size_t size)
{
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return false;
    bool ok = std::fwrite(data, 1, size, fp) == size;
    // fclose() comes first in the expression so that the stream is closed even after a short
    // write. Its result counts because buffered data may fail to reach the disk only at that
    // point.
    return std::fclose(fp) == 0 && ok;
}

// What the chip selection will do: the device state of a memory device.
void setupMemory(const Options& o)
{
    DeviceContext& d = devCtx();
    d.devSize = o.size;
    d.devClass = o.cls;
    d.mainStart = o.cls == 2 ? 0x2000 : 0;
    d.blankByte = o.blank;
    d.dataWidth = static_cast<uint8_t>(o.width);
    d.dataMask = dataMaskForWidth(o.width);
    d.viewMode = o.width >= 9 ? 5 : 1;
    d.mainFilled = 0;
    // Has to precede the image load, the pokes and the final write, which work on mainBuf up to
    // devSize.
    d.reallocMainBuf();
    // For other classes the EEPROM, configuration, boot address and odd-byte options are accepted
    // on the command line but have no effect.
    if (o.cls == 6) {
        // A larger --eeprom is cut to the second memory's space without a message.
        d.eeprSz = std::min<uint32_t>(o.eeprom, kSecondMemSpace);
        d.eeBase = o.eeBase;
        d.cfgSize = static_cast<uint16_t>(o.cfg);
        d.cfgFileAddr = o.cfgAddr;
        d.bootAddr = o.bootAddr;
        d.oddBytesZero = o.oddZero ? 1 : 0;
        d.allocCfgBuf();
        clearSecondMem();
    }
}

void setupPld(const Options& o)
{
    // The upper limit is what the 16-bit fuseCount can hold; zero is also what a missing --fuses
    // leaves.
    if (o.fuses == 0 || o.fuses > 0xFFFF)
        usage("--fuses is 1 to 65535");
    DeviceContext& d = devCtx();
    // Rounds up to whole bytes: 2194 fuses need 275 bytes, the last one holding two fuses.
    d.devSize = (o.fuses + 7) / 8;
    d.devClass = 9;
    d.blankByte = o.haveBlank ? o.blank : 0x00;
    d.viewMode = 1;
    d.fuseCount = static_cast<uint16_t>(o.fuses);
    d.fuseRow = o.row;
    // Static, so the characters behind c_str() outlive this function.
    static std::string name;
    name = o.name;
    d.devName = name.c_str();
    d.reallocMainBuf();
    allocFuseMap();
}

// Turns the inclusive --to into the exclusive end that blockFileIo is given: --to 0xFF yields
// 0x100. Without --to the end is devSize, so call this after setupMemory().
uint32_t rangeEnd(const Options& o) { return o.to < 0 ? devCtx().devSize : static_cast<uint32_t>(o.to) + 1; }

int runSave(const Options& o)
{
    if (o.files.size() != 1 || !o.haveSize)
        usage("save wants --size and one output file");
    setupMemory(o);
    DeviceContext& d = devCtx();
    if (!o.image.empty() && blockFileIo(FILE_MEM_ALL, 1, 0, d.devSize, 0, o.image, "rb", FMT_BINARY) != 0)
        return 1;
    // Applied after the image so that pokes override it, in command-line order: for a repeated
    // address the last one wins. The bound check is needed because mainBuf is indexed directly.
    for (const auto& [address, value] : o.pokes) {
        if (address >= d.devSize)
            usage("--poke outside the device");
        d.mainBuf[address] = value;
    }
    uint32_t format = o.haveFormat ? o.format : FMT_HEX;
    return blockFileIo(FILE_MEM_ALL, 0, o.from, rangeEnd(o), o.offset, o.files[0], "wb", format) == 0 ? 0 : 1;
}

int runLoad(const Options& o)
{
    if (o.files.size() != 2 || !o.haveSize)
        usage("load wants --size, an input and an output file");
    setupMemory(o);
    DeviceContext& d = devCtx();
    if (blockFileIo(FILE_MEM_ALL, o.init ? 1 : 0, o.from, rangeEnd(o), o.offset, o.files[0], "rb", o.format) != 0)
        return 1;
    // Writes the device from address 0 to devSize whatever --from and --to were, so bytes outside
    // the loaded range appear in the output as well.
    return writeAll(o.files[1], d.mainBuf.data(), d.devSize) ? 0 : 1;
}

int runFuseSave(const Options& o, bool pof)
{
    if (o.files.size() != 2)
        usage("wants a fuse file and an output file");
    setupPld(o);
    std::string bits = readAll(o.files[0]);
    // Fuse n is bit n % 8 of byte n / 8, so fuse 10 is bit 2 of byte 1. Fuses beyond the end of a
    // short file are set to 0.
    for (uint32_t n = 0; n < o.fuses; ++n)
        setFuse(n / 8 < bits.size() ? (static_cast<unsigned char>(bits[n / 8]) >> (n % 8)) & 1 : 0, n);
    FileRange range;
    range.pof = pof ? 1 : 0;
    return saveFuseFile(o.files[1], range) == 0 ? 0 : 1;
}

// Serves both jed-load and pof-load. The command name is not passed on, so readFuseFile() has just
// the stream to go by.
int runFuseLoad(const Options& o)
{
    if (o.files.size() != 2)
        usage("wants an input file and a fuse file");
    setupPld(o);
    FILE* fp = std::fopen(o.files[0].c_str(), "rb");
    if (!fp) {
        std::perror(o.files[0].c_str());
        return 1;
    }
    int r = readFuseFile(fp, 0);
    std::fclose(fp);
    if (r != 0)
        return 1;
    // Starting from zero bytes, set fuses are ORed in and padding bits stay 0: 10 fuses give two
    // bytes, with the upper six bits of the second clear.
    std::string bits((o.fuses + 7) / 8, '\0');
    for (uint32_t n = 0; n < o.fuses; ++n)
        if (getFuse(n))
            bits[n / 8] = static_cast<char>(bits[n / 8] | (1 << (n % 8)));
    return writeAll(o.files[1], bits.data(), bits.size()) ? 0 : 1;
}

// Takes a copy of the options because a missing --size is filled in from the image's length before
// setupMemory() reads it.
int runSum(Options o)
{
    if (o.files.size() != 1)
        usage("sum wants one image");
    if (!o.haveSize)
        o.size = static_cast<uint32_t>(readAll(o.files[0]).size());
    setupMemory(o);
    if (blockFileIo(FILE_MEM_ALL, 1, 0, devCtx().devSize, 0, o.files[0], "rb", FMT_BINARY) != 0)
        return 1;
    IDataExch* e = getExch(0);
    // Both sums cover the same span, from 0 to the exchange object's size.
    std::printf("sum16 %04X\ncrc32 %08X\n", bufSum16(0, e->size(), e), bufCrc32(0, e->size(), e));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options o = parse(argc, argv);
    // Comes before the command dispatch, since the run functions go through the buffers' file
    // paths.
    installBuffersLayer();
    Hooks& h = hooks();
    // Messages and questions go to stderr, which leaves stdout to the figures printed by "sum".
    h.showBox = [](const std::string& text, unsigned) { std::fprintf(stderr, "message: %s\n", text.c_str()); };
    const bool yes = o.yes;
    // Questions never wait for input: --yes decides the answer, and without it each one is
    // answered no.
    h.showMessage = [yes](const std::string&, const std::string& text, unsigned) {
        std::fprintf(stderr, "question: %s -> %s\n", text.c_str(), yes ? "yes" : "no");
        return yes ? IDYES : IDNO;
    };

    if (o.command == "save")
        return runSave(o);
    if (o.command == "load")
        return runLoad(o);
    if (o.command == "jed-save")
        return runFuseSave(o, false);
    if (o.command == "pof-save")
        return runFuseSave(o, true);
    if (o.command == "jed-load" || o.command == "pof-load")
        return runFuseLoad(o);
    if (o.command == "sum")
        return runSum(o);
    // Reached when no command matched; usage() exits, so main needs no return here.
    usage(("unknown command " + o.command).c_str());
}
