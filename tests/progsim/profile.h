#pragma once
// Device profiles of the programmer simulator: what a module name stands for
// (memory layout, behaviour of the chip in the socket, message texts).
// Sources: the built-in table, a JSON file, a device-library manifest.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace progsim {

// Keys of Profile::texts; each entry holds {first language, second (CP866)}.
inline constexpr const char* kTextNoDevice = "absent";      // empty socket, kind 0
inline constexpr const char* kTextProtected = "protected";  // write into a protected sector, kind 0

struct Profile {
    std::string id;      // built-in or JSON profile name, e.g. "rom32k"
    std::string module;  // 10-character module name, blank-padded
    std::string device;  // device name the profile stands for (informative)

    int devClass = 1;        // device class (2 MCS-96, 4 compare class, 6 tail, 8 PLM, >8 PLD)
    std::uint32_t size = 32768;
    std::uint8_t blank = 0xFF;
    int width = 8;           // data width in bits
    std::uint32_t mainStart = 0;  // 0x2000 for class 2
    std::uint32_t bootAddr = 0;   // class-6 tail address; 0 = none
    std::uint32_t eeBase = 0;
    std::uint32_t eeSize = 0;
    std::uint32_t cfgSize = 0;
    std::vector<std::uint8_t> cfgInit;  // initial configuration bytes (rest 0xFF)
    std::uint32_t encUnits = 0;         // encrypt array in 16-byte units

    std::array<std::uint8_t, 40> ident{};   // the ident block read with sub-code 0x80
    std::vector<std::uint8_t> devIdents;    // idents of the chip type (checked under option 0x08)

    int eraseKind = 0x20;                    // 0 none, 0x20 chip, 0x40 64 KiB blocks, 0x60 sectors, 0x80 boot blocks
    std::vector<std::uint32_t> sectors;      // sector sizes in bytes, from address 0 up
    bool sectorsFromTop = false;
    int protectKind = 0;                     // 0 none, 1 sectors, 2 two boot blocks, 3 one boot block

    bool pldSecured = false;                 // initial PLD security flag
    std::vector<std::uint8_t> pldInit;       // initial PLD image (rest 0)

    bool present = true;                     // a device sits in the socket
    std::optional<std::vector<std::uint8_t>> socketIdents;  // what the chip answers; unset = devIdents

    std::vector<std::uint32_t> weakCells;    // wire addresses that never program (verify fails)
    std::vector<std::uint16_t> failVectors;  // test-vector numbers that fail

    std::uint32_t busyUs = 0;        // busy time of each write
    int progressFrames = 0;          // code-8 frames sent before a write's ack
    bool rle = true;                 // run-length answers for uniform read blocks
    int par = -1;                    // parameter request: -1 by protocol, 0 never, 1 always
    bool installed = true;           // the module is in the programmer from the start

    std::map<std::string, std::array<std::string, 2>> texts;

    // Host-side description for harnesses that build the device state from
    // a profile (the simulator itself does not read these).
    int descFlags = 0;     // descriptor flag byte (bit 1 ident read, bit 4 boot-code space)
    int secretBits = 0;    // number of secret bits
    int fuseCount = 0;     // PLD/PLM fuse count

    // Derived layout helpers.
    bool isPld() const { return devClass > 8; }
    bool isPlm() const { return devClass == 8; }
    std::uint32_t mainSize() const { return size > mainStart ? size - mainStart : 0; }
    std::string text(const std::string& key, bool second) const;
};

// Pads or cuts a name to the 10 characters of a module name.
std::string moduleName(const std::string& name);
// Trailing blanks removed.
std::string trimName(const std::string& name);

// The built-in profiles: rom32k, rom512k, word64k, mcs96, pic6, avr19,
// flash-sect, flash-range, cls4, pld-seg, pld-m3, pal, plm.
const std::vector<Profile>& builtinProfiles();
const Profile* findBuiltinProfile(const std::string& id);

// A profile for a module nobody described: 64 KiB ROM, blank 0xFF.
Profile defaultProfile(const std::string& module);

// JSON: an object {"profiles":[...]} or one profile object or an array of
// them.  A profile object may name "base" (a built-in id) whose fields it
// overrides.  Errors go to *error; the result is then empty.
std::vector<Profile> loadProfilesJson(const std::string& path, std::string* error);
std::vector<Profile> parseProfilesJson(const std::string& json, std::string* error);

// What a manifest says about one device library of the generator's output
// (tests/fixtures/mkdevlib.py): the module id of its modules, its monitor
// and the module images, taken from the library file itself.
struct ManifestLibrary {
    std::string file;                      // e.g. "qm401.mlb"
    int model = 0;                         // 401 or 505; 0 when not given
    std::optional<std::array<std::uint8_t, 3>> moduleId;  // the programmer variant the modules are for
    std::string monitorVersion;            // "" without a monitor
    std::optional<std::uint32_t> monitorImageLen;
    std::map<std::string, std::vector<std::uint8_t>> moduleImages;
};

// Extra facts a manifest gives besides the profiles.  The top-level fields
// come from the simulator's own manifest form and win over the libraries'.
struct ManifestInfo {
    std::string monitorVersion;            // version text of the library's monitor
    std::optional<std::uint32_t> monitorImageLen;  // sent monitor image length (image size - 32)
    std::map<std::string, std::vector<std::uint8_t>> moduleImages;  // module name -> expected image
    std::vector<ManifestLibrary> libraries;  // the generator's form: one per library file

    // The library of a programmer model, or null.
    const ManifestLibrary* libraryFor(int model) const;
    // Facts for a model: the top-level value, else its library's.
    std::string monitorVersionFor(int model) const;
    std::optional<std::uint32_t> monitorImageLenFor(int model) const;
    const std::vector<std::uint8_t>* moduleImageFor(int model, const std::string& module) const;
};

// One profile per device of a manifest.  Two forms are read:
// - the generator's manifest.json, keyed by library file name:
//   {"qm401.mlb": {"model", "moduleId", "devices":[...], "modules":[...],
//   "monitor":{...}}, ...}; the devices of every library (a device listed by
//   two libraries once);
// - {"devices":[...], "monitor":{...}, "modules":[...]} (README.md).
std::vector<Profile> loadManifest(const std::string& path, ManifestInfo* info, std::string* error);
std::vector<Profile> parseManifest(const std::string& json, ManifestInfo* info, std::string* error);
// As parseManifest; relative "imageFile" paths are taken from dir.
std::vector<Profile> parseManifestIn(const std::string& json, const std::string& dir, ManifestInfo* info,
                                     std::string* error);

// UTF-8 text to CP866 (texts of the second language); unknown characters become '?'.
std::string utf8ToCp866Sim(const std::string& utf8);

}  // namespace progsim
