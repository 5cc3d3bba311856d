#pragma once
// The programmer simulator's transport-free core.
//
// Bytes the host wrote go in with feed(); the core decodes frames, runs the
// firmware model and schedules its answers.  poll() hands out every byte (or
// USB transfer) whose due time has come; nextDueTime() says when the next one
// is due, so a driver on a virtual clock can jump straight there.  Times are
// microseconds on the driver's clock (real CLOCK_MONOTONIC or virtual); the
// core never reads a clock itself.
//
// Not thread-safe: one driver calls it (SimServer locks around it).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/progsim/profile.h"
#include "tests/progsim/rules.h"

namespace progsim {

using Micros = std::int64_t;
inline constexpr Micros kNever = INT64_MAX;

// Com: doubled 0x7F on both directions, a byte stream.  Usb: no stuffing,
// every answer frame is its own bulk transfer.
enum class LinkKind : std::uint8_t { Com, Usb };

struct Transfer {
    enum class Kind : std::uint8_t { Data, ZeroLength, Stall, Disconnect };
    Kind kind = Kind::Data;
    Micros due = 0;
    std::vector<std::uint8_t> bytes;
};

struct Identity {
    int model = 401;                       // 401 or 505
    std::uint16_t serial = 0;
    std::array<std::uint8_t, 14> data{};   // programmer data of the version answer
    std::string fw = "7.01a";
    std::string date = "29-10-05";
    std::array<std::uint8_t, 3> variantId{0x0A, 0x0B, 0x0C};  // status address of code 1/2
    // A manifest library of this model that names a module id gives the
    // variant id instead, following a model change; false keeps variantId
    // (--variant, a setid rule with variant=).
    bool variantFromManifest = true;
    std::array<std::uint8_t, 3> idBytes{0x01, 0x02, 0x03};    // data 0..2 of code 1/2
    std::vector<std::string> modules;      // installed besides the profiles' ("system    " always)
    bool unknownInstalled = true;          // a module without profile counts as installed

    std::string banner() const;            // "QM-401 v7.01a 29-10-05"
};

struct Config {
    LinkKind link = LinkKind::Com;
    Identity identity;
    std::vector<Profile> profiles;   // looked up by module name (later ones win)
    std::vector<Rule> rules;
    std::uint64_t seed = 1;
    int baud = 0;                    // 0: no pacing; else 10 bits per byte both ways
    int tmMulMs = 80;                // length of one time-out unit for unit delays
    ManifestInfo manifest;           // expected monitor and module images
};

// The memory of one module (device class), kept by wire address and sub-code.
struct DeviceMemory {
    Profile profile;
    std::vector<std::uint8_t> main;     // buffer image: index = address - mainStart (tail included)
    std::vector<std::uint8_t> eeprom;   // index = pa - eeBase
    std::vector<std::uint8_t> config;   // sub-code 0x30
    std::vector<std::uint8_t> preConfig;// the last configuration pre-write
    std::array<std::uint8_t, 40> ident{};
    std::vector<std::uint8_t> pld;      // fuse-map device bytes
    bool pldSecured = false;
    std::vector<std::uint8_t> plm;      // rows at 0, 256, 512, 1024 (index = pa)
    std::vector<std::uint8_t> encrypt;  // sub-code 0x60, by pa
    std::vector<std::uint8_t> regs;     // sub-code 0x70 key/array registers, by pa
    std::vector<std::uint8_t> misc10;   // sub-code 0x10 bytes, by pa
    std::vector<std::uint8_t> protect;  // protected sectors / boot blocks, one bit each (128 bytes)
    bool poweredOff = false;

    explicit DeviceMemory(const Profile& p);
};

// Areas of dump and load: "main", "eeprom", "config", "pld", "plm", "regs".
const std::vector<std::string>& areaNames();

struct Stats {
    std::uint64_t rxFrames = 0, rxBytes = 0;   // host -> simulator, on the wire
    std::uint64_t txFrames = 0, txBytes = 0;   // simulator -> host, on the wire
};

class Firmware;

class Core {
public:
    explicit Core(Config cfg);
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // Host side.
    void feed(const std::uint8_t* data, std::size_t n, Micros now);
    void feed(const std::vector<std::uint8_t>& bytes, Micros now) { feed(bytes.data(), bytes.size(), now); }
    // Bytes due at or before now, in order (USB transfers concatenated,
    // stalls and zero-length transfers dropped).
    std::vector<std::uint8_t> poll(Micros now);
    // Transfers due at or before now (the USB view; on COM each answer frame
    // is one Data transfer).
    std::vector<Transfer> pollTransfers(Micros now);
    // When poll() next has something, or the core next needs advance(): kNever when idle.
    Micros nextDueTime() const;
    // Runs everything due up to now (frame handling, busy writes) without taking output.
    void advance(Micros now);

    // USB stand-in events.
    void resetPipes(Micros now);        // 'R': drops queued output, releases a held answer
    void clientConnected(Micros now);
    void clientDisconnected(Micros now);
    void clientRefused(Micros now);

    // Configuration while running.
    void addRule(const Rule& r);
    void clearRules();
    const std::vector<Rule>& rules() const;
    Identity& identity();
    void addProfile(const Profile& p);
    LinkKind link() const;

    // Device memory: the module's memory, made from its profile on first use.
    DeviceMemory& memory(const std::string& module);
    std::vector<std::string> memoryModules() const;   // modules with a memory so far
    std::string selectedModule() const;               // name of the last selection
    int lastSelectionOptions() const;                 // option byte of the last selection
    bool moduleInstalled(const std::string& module) const;

    // Dump and load of areas.
    std::vector<std::uint8_t> area(const std::string& module, const std::string& areaName);
    bool setArea(const std::string& module, const std::string& areaName,
                 const std::vector<std::uint8_t>& bytes, std::string* error);
    // Writes <dir>/<module>.<area>.bin for every module with a memory.
    bool dumpAll(const std::string& dir, std::string* error);

    // Log: one line per frame, fault and event (forms in README.md).
    const std::vector<std::string>& log() const;
    void clearLog();
    void setLogSink(std::function<void(const std::string&)> sink);
    void logLine(const std::string& line);
    Stats stats() const;
    std::string statsText() const;   // "rx_frames=N\nrx_bytes=N\ntx_frames=N\ntx_bytes=N\n"

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Codec used by both directions; exposed for tests and drivers.
namespace codec {
// One's-complement sum seeded with 0x7F over bytes[1..n-1]; returns the
// checksum byte for a frame whose unstuffed bytes (without checksum) are given.
std::uint8_t checksum(const std::uint8_t* frame, std::size_t n);
// Builds a host frame: 7F, fn|len>>8, len, blocks, checksum.
std::vector<std::uint8_t> hostFrame(std::uint8_t fn, const std::vector<std::uint8_t>& data);
// Builds a programmer frame: 7F, type|len>>8, len, code, ad[3], data, checksum.
std::vector<std::uint8_t> progFrame(std::uint8_t type, std::uint8_t code,
                                    const std::array<std::uint8_t, 3>& ad,
                                    const std::vector<std::uint8_t>& data);
// Doubles every 0x7F after the start byte.
std::vector<std::uint8_t> stuff(const std::vector<std::uint8_t>& frame);
// Inverse of stuff for one whole frame; false on a lone 0x7F inside.
bool unstuff(const std::vector<std::uint8_t>& wire, std::vector<std::uint8_t>* frame);
// True when the unstuffed frame's checksum is right.
bool checksumOk(const std::vector<std::uint8_t>& frame);
}  // namespace codec

}  // namespace progsim
