/*
 * Plays the device's side of the protocol: handle() takes one host frame, updates the simulated
 * state and returns the answers with the time at which each is due. A selection frame comes first
 * in practice, because it sets the module name, option bits and mode that later reads and writes
 * rely on. Chip contents live in one DeviceMemory per module, created on first use and kept
 * between selections. A write leaves its acknowledgement in m_pending, from which onRepoll() and
 * onTimer() answer until another command clears it. FrameFaults alter the behaviour for single
 * frames, and an empty answer list means silence.
 */
#include "tests/progsim/firmware.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace progsim {

namespace {

// Module names are ten characters padded with blanks. They are compared with ten raw payload
// bytes, so the padding is part of the name.
const char* const kSystemModule = "system    ";
const char* const kMonitorModule = "QM401MON  ";
// The personal record ends at 624 + 11 = 635 and the five version characters at 648 + 5 = 653,
// both inside the 32768 byte image. checkMonitorUpload() can therefore read them without a bounds
// check.
constexpr std::uint32_t kMonitorSize = 32768;
constexpr std::uint32_t kPersOffset = 624;
constexpr std::uint32_t kPersLen = 11;
constexpr std::uint32_t kFwOffset = 648;

std::string hex(const std::uint8_t* p, std::size_t n)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    s.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s;
}

// Low byte first: 56 34 12 reads as 0x123456. The caller must make sure that at + 2 is inside the
// payload.
std::uint32_t u24(const std::vector<std::uint8_t>& p, std::size_t at)
{
    return p[at] | (p[at + 1] << 8) | (static_cast<std::uint32_t>(p[at + 2]) << 16);
}

// Text ends at the first NUL. A double quote becomes a dot like the unprintable bytes, because log
// lines put the result between double quotes.
std::string printable(const std::vector<std::uint8_t>& bytes)
{
    std::string s;
    for (std::uint8_t b : bytes) {
        if (b == 0)
            break;
        s.push_back(b >= 0x20 && b < 0x7F && b != '"' ? static_cast<char>(b) : '.');
    }
    return s;
}

void putU32(std::vector<std::uint8_t>& v, std::uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}

}  // namespace

// --- messages ---------------------------------------------------------------

std::vector<std::uint8_t> messageKind0(const std::string& text)
{
    // Two header bytes, the text, a NUL (sized up front: GCC 12 misreads an
    // insert into a two-element vector at -O3).
    std::vector<std::uint8_t> m(text.size() + 3, 0);
    // Starting at 2 leaves the kind as zero and the last byte as the NUL: "Hi" becomes 00 00 48 69
    // 00.
    std::copy(text.begin(), text.end(), m.begin() + 2);
    return m;
}

// Layout: kind in two bytes, a width flag, the address in four bytes low byte first, then the
// needed and the found value. These take one byte each in the narrow form, 9 bytes in total, and
// two each in the wide form, 11 in total.
std::vector<std::uint8_t> messageAddr(int kind, std::uint32_t addr, unsigned need, unsigned dev, bool wide)
{
    std::vector<std::uint8_t> m{static_cast<std::uint8_t>(kind), 0, static_cast<std::uint8_t>(wide ? 1 : 0)};
    putU32(m, addr);
    if (wide) {
        m.push_back(need & 0xFF);
        m.push_back((need >> 8) & 0xFF);
        m.push_back(dev & 0xFF);
        m.push_back((dev >> 8) & 0xFF);
    } else {
        m.push_back(need & 0xFF);
        m.push_back(dev & 0xFF);
    }
    return m;
}

// Builds the message a rule asks for in place of a real result. Raw bytes win over everything else
// and leave before the length limit at the end; without raw and kind the result is empty, which
// callers take as no message.
std::vector<std::uint8_t> buildMessage(const Rule& r)
{
    if (r.has("raw"))
        return r.argBytes("raw");
    if (!r.has("kind"))
        return {};  // a bare status code (0, 1, 3, 4, above 8) carries no message
    const int kind = static_cast<int>(r.argInt("kind", 0));
    std::vector<std::uint8_t> m{static_cast<std::uint8_t>(kind & 0xFF), static_cast<std::uint8_t>((kind >> 8) & 0xFF)};
    switch (kind) {
    case 0: {
        std::string text = r.argStr("text", "Programmer message");
        if (r.has("len")) {
            // A text of exactly len bytes, cycling the given text.
            const long len = r.argInt("len", 256);
            // With text "AB" and len=5 this gives ABABA. An empty text falls back to 'A', which
            // also avoids a modulo by zero.
            std::string t;
            for (long i = 0; i < len; ++i)
                t.push_back(text.empty() ? 'A' : text[static_cast<std::size_t>(i) % text.size()]);
            text = t;
        }
        m.insert(m.end(), text.begin(), text.end());
        if (!r.has("nonul"))
            m.push_back(0);
        break;
    }
    case 2: case 3: case 5: case 6: case 7: {
        const bool wide = r.argInt("width", 0) != 0;
        // messageAddr() writes its own header, so its result replaces the two bytes already in m.
        m = messageAddr(kind, static_cast<std::uint32_t>(r.argHex("addr", 0x123456)),
                        static_cast<unsigned>(r.argHex("need", wide ? 0xA55A : 0xA5)),
                        static_cast<unsigned>(r.argHex("dev", wide ? 0x5AA5 : 0x5A)), wide);
        break;
    }
    case 4: {
        // The count byte carries n as given, while the loops use it clamped at zero: n=-1 sends FF
        // and no values. The default n=3 gives 04 00 03 10 11 12 80 81 82.
        const long n = r.argInt("n", 3);
        m.push_back(static_cast<std::uint8_t>(n & 0xFF));
        // Expected bytes 0x10.., real bytes 0x80.. so that each value is recognisable.
        const long count = std::max(0L, n);
        for (long i = 0; i < count; ++i)
            m.push_back(static_cast<std::uint8_t>(0x10 + i));
        for (long i = 0; i < count; ++i)
            m.push_back(static_cast<std::uint8_t>(0x80 + i));
        break;
    }
    case 8: {
        const long no = r.argInt("no", 7);
        const long mm = r.argInt("m", 8);
        m.push_back(static_cast<std::uint8_t>(no & 0xFF));
        m.push_back(static_cast<std::uint8_t>((no >> 8) & 0xFF));
        m.push_back(static_cast<std::uint8_t>(mm & 0xFF));
        // Two runs of equal length follow the count, digits first and letters second. With no=7
        // and m=3 the message is 08 00 07 00 03, then "012", then "ABC".
        const long count = std::max(0L, mm);
        for (long i = 0; i < count; ++i)
            m.push_back(static_cast<std::uint8_t>('0' + i % 10));
        for (long i = 0; i < count; ++i)
            m.push_back(static_cast<std::uint8_t>('A' + i % 26));
        break;
    }
    default:
        break;
    }
    // Status data hold at most 256 bytes after the 3 address bytes.
    if (m.size() > 259)
        m.resize(259);
    return m;
}

// The frame has no separate place for a message, so its first three bytes travel in the address
// field and the rest as data. A message shorter than three bytes is padded with zeros there.
std::vector<std::uint8_t> statusMessageFrame(std::uint8_t code, const std::vector<std::uint8_t>& msg)
{
    std::array<std::uint8_t, 3> ad{};
    for (std::size_t i = 0; i < 3 && i < msg.size(); ++i)
        ad[i] = msg[i];
    std::vector<std::uint8_t> data;
    if (msg.size() > 3)
        data.assign(msg.begin() + 3, msg.end());
    return codec::progFrame(0x20, code, ad, data);
}

// --- device memory ------------------------------------------------------------

DeviceMemory::DeviceMemory(const Profile& p) : profile(p)
{
    main.assign(p.mainSize(), p.blank);
    eeprom.assign(p.eeSize, p.blank);
    config.assign(p.cfgSize, 0xFF);
    // Initial values beyond the configuration area are dropped; cells without one stay 0xFF.
    for (std::size_t i = 0; i < p.cfgInit.size() && i < config.size(); ++i)
        config[i] = p.cfgInit[i];
    ident = p.ident;
    // A PLD keeps its contents in pld, and main is emptied so that loops over main find nothing to
    // do. The PLM branch below does the same with plm.
    if (p.isPld()) {
        pld.assign(p.size, 0);
        std::copy_n(p.pldInit.begin(), std::min<std::size_t>(p.pldInit.size(), pld.size()), pld.begin());
        main.clear();
    }
    pldSecured = p.pldSecured;
    if (p.isPlm()) {
        plm.assign(1025, 0);
        main.clear();
    }
    encrypt.assign(static_cast<std::size_t>(p.encUnits) * 16, 0xFF);
    // One bit per sector, 128 * 8 = 1024 sectors, which is where isProtected() stops looking.
    protect.assign(128, 0);
}

// --- firmware -----------------------------------------------------------------

Firmware::Firmware(Config& cfg, std::function<void(const std::string&)> log)
    : m_cfg(cfg), m_log(std::move(log))
{
    // Built-in profiles answer for their module names unless configured otherwise.
    for (const Profile& p : builtinProfiles())
        addProfile(p);
    // Configured profiles come after the built-in ones because addProfile() lets the later one
    // win.
    for (const Profile& p : cfg.profiles)
        addProfile(p);
    // "QM401MON  " is there unless the monitor is outdated (monitorLoaderMissing).
    m_installed.insert(kSystemModule);
    // These names count as installed even if a profile marked the module as not installed, because
    // installed() looks at m_installed before m_missing.
    for (const std::string& n : cfg.identity.modules)
        m_installed.insert(moduleName(n));
    // tmMulMs is in milliseconds and Micros in microseconds, hence the 1000: a value of 10 gives a
    // period of 80000.
    m_progressPeriod = static_cast<Micros>(cfg.tmMulMs) * 8 * 1000;
}

// Makes p the current profile of its module and also files it in the module's list of devices,
// from which chooseDevice() picks. The stored copy carries the padded module name, so look-ups by
// that name agree.
void Firmware::addProfile(const Profile& p)
{
    const std::string name = moduleName(p.module);
    m_profiles[name] = p;
    m_profiles[name].module = name;
    std::vector<Profile>& devices = m_devices[name];
    // A profile for a device already listed replaces it in place. This keeps the list free of
    // duplicates and its order stable, and chooseDevice() takes the first match.
    auto same = std::find_if(devices.begin(), devices.end(), [&](const Profile& d) { return d.device == p.device; });
    if (same != devices.end())
        *same = m_profiles[name];
    else
        devices.push_back(m_profiles[name]);
    if (p.installed) {
        m_missing.erase(name);
    } else if (!m_installed.count(name)) {
        m_missing.insert(name);
    }
}

// The order decides conflicts: an explicit installation or finished upload first, then a profile
// marked as not installed, then any known profile. unknownInstalled answers for names that none of
// these cover.
bool Firmware::installed(const std::string& module) const
{
    const std::string name = moduleName(module);
    if (m_installed.count(name))
        return true;
    if (m_missing.count(name))
        return false;
    if (m_profiles.count(name))
        return true;
    return m_cfg.identity.unknownInstalled;
}

// For an unknown module the result refers to a per-thread object that the next such call
// overwrites, so the reference must not be kept across calls.
const Profile& Firmware::profileFor(const std::string& module) const
{
    auto it = m_profiles.find(moduleName(module));
    if (it != m_profiles.end())
        return it->second;
    static thread_local Profile def;
    def = defaultProfile(module);
    return def;
}

// Contents are created from the module's current profile on first use and found again afterwards,
// so data written before a change of module are still there later. The reference ends when
// chooseDevice() swaps the memory.
DeviceMemory& Firmware::memory(const std::string& module)
{
    const std::string name = moduleName(module);
    auto it = m_mem.find(name);
    if (it == m_mem.end())
        it = m_mem.emplace(name, std::make_unique<DeviceMemory>(profileFor(name))).first;
    return *it->second;
}

std::vector<std::string> Firmware::memoryModules() const
{
    std::vector<std::string> v;
    for (const auto& kv : m_mem)
        v.push_back(kv.first);
    return v;
}

// The manifest's id for this model is used when wanted and present; otherwise the configured one
// applies.
std::array<std::uint8_t, 3> Firmware::variant() const
{
    const Identity& id = m_cfg.identity;
    if (id.variantFromManifest)
        if (const ManifestLibrary* lib = m_cfg.manifest.libraryFor(id.model); lib && lib->moduleId)
            return *lib->moduleId;
    return id.variantId;
}

bool Firmware::monitorLoaderMissing() const
{
    if (m_installed.count(kMonitorModule))
        return false;
    // Both versions are cut to five characters and compared as text, which orders them correctly
    // while the digits line up: "7.02a" is greater than "7.01a", so firmware 7.01a lacks the
    // loader. No version in the manifest means nothing is missing.
    const std::string lib = m_cfg.manifest.monitorVersionFor(m_cfg.identity.model).substr(0, 5);
    return !lib.empty() && lib > m_cfg.identity.fw.substr(0, 5);
}

// Swaps the module's current profile for the chip the host describes. Nothing happens without a
// size or with fewer than two devices for the module. A match in size and idents is preferred,
// then the first match in size; with neither, the current profile stays.
void Firmware::chooseDevice(const std::string& module, std::optional<std::uint32_t> size,
                            const std::vector<std::uint8_t>& idents)
{
    auto it = m_devices.find(module);
    if (!size || it == m_devices.end() || it->second.size() < 2)
        return;
    const Profile* pick = nullptr;
    for (const Profile& d : it->second)
        if (d.size == *size && d.devIdents == idents) {
            pick = &d;
            break;
        }
    for (const Profile& d : it->second)
        if (!pick && d.size == *size)
            pick = &d;
    if (!pick)
        return;
    // Set before the memory is looked at, so that a memory not created yet will be built from this
    // profile by memory().
    m_profiles[module] = *pick;
    // Another chip of the module in the socket: a fresh memory.
    auto mem = m_mem.find(module);
    // The same device keeps its contents, so selecting a chip again does not erase it.
    if (mem != m_mem.end() && mem->second->profile.device != pick->device)
        mem->second = std::make_unique<DeviceMemory>(*pick);
}

// The last byte is 1 while parameters are wanted: m_needPar is set by a finished upload and
// cleared by onParams().
std::vector<std::uint8_t> Firmware::idData(int par) const
{
    const auto& id = m_cfg.identity.idBytes;
    return {id[0], id[1], id[2], static_cast<std::uint8_t>(par)};
}

std::vector<std::uint8_t> Firmware::versionData() const
{
    const Identity& id = m_cfg.identity;
    std::vector<std::uint8_t> d(id.data.begin(), id.data.end());
    std::string banner = id.banner();
    // The resize both pads a short banner with NULs and cuts a long one, so the field is 44 bytes
    // either way.
    banner.resize(44, '\0');
    d.insert(d.end(), banner.begin(), banner.end());
    return d;
}

// Condenses a frame into its function, module name, option or sub-function, and address. A
// selection supplies the name it carries, other frames the module selected at the moment. Payloads
// too short for their fields leave the defaults in place.
Firmware::FrameInfo Firmware::describe(const HostFrame& f) const
{
    FrameInfo fi;
    fi.fn = f.fn;
    fi.name = m_selName;
    const auto& p = f.payload;
    if (f.fn == 0x30 && p.size() >= 11) {
        fi.opt = p[0];
        fi.name.assign(p.begin() + 1, p.begin() + 11);
    } else if ((f.fn == 0x00 || f.fn == 0x80) && p.size() >= 4) {
        fi.sub = p[0];
        fi.pa = u24(p, 1);
    }
    return fi;
}

// Changes no state but reads m_mode to tell uploads from writes, so the text depends on whether it
// is called before or after handle() processes a frame that changes the mode.
std::string Firmware::logLine(const HostFrame& f) const
{
    char buf[160];
    const auto& p = f.payload;
    switch (f.fn) {
    case 0x50:
        return "RX 50 VER";
    case 0x60:
        return "RX 60 REPOLL";
    case 0x30: {
        if (p.size() < 11)
            return "RX 30 SEL short len=" + std::to_string(p.size());
        std::snprintf(buf, sizeof buf, "RX 30 SEL opt=%02X name=\"%s\"", p[0], printable({p.begin() + 1, p.begin() + 11}).c_str());
        std::string s = buf;
        // A field marked 3 at byte 11 holds the chip size in bytes 12 to 14; onSelect() reads it
        // the same way.
        if (p.size() >= 15 && p[11] == 3)
            s += " size=" + std::to_string(u24(p, 12));
        if (p.size() >= 16) {
            // The ident count from the frame is limited to the bytes that really follow it.
            const std::size_t n = std::min<std::size_t>(p[15], p.size() - 16);
            s += " idents=" + hex(p.data() + 16, n);
        }
        return s;
    }
    case 0x40:
        return "RX 40 PAR text=\"" + printable(p) + "\"";
    case 0x00:
        if (p.size() < 6)
            return "RX 00 READ short len=" + std::to_string(p.size());
        std::snprintf(buf, sizeof buf, "RX 00 READ sub=%02X pa=%06X sz=%u", p[0], u24(p, 1),
                      static_cast<unsigned>(p[4] | (p[5] << 8)));
        return buf;
    case 0x80: {
        if (p.size() < 4)
            return "RX 80 short len=" + std::to_string(p.size());
        const std::size_t sz = p.size() - 4;
        if (m_mode != Mode::Normal) {
            std::snprintf(buf, sizeof buf, "RX 80 UPLOAD off=%04X len=%zu", p[1] | (p[2] << 8), sz);
            return buf;
        }
        if (p[0] == 1 && sz >= 4) {
            // The fill word is stored low byte first and printed high byte first: payload bytes 34
            // 12 show as word=1234.
            std::snprintf(buf, sizeof buf, "RX 80 FILL pa=%06X len=%u word=%02X%02X", u24(p, 1),
                          static_cast<unsigned>(p[4] | (p[5] << 8)), p[7], p[6]);
            return buf;
        }
        std::snprintf(buf, sizeof buf, "RX 80 WRITE sub=%02X pa=%06X sz=%zu", p[0], u24(p, 1), sz);
        std::string s = buf;
        // The 32 byte limit keeps this suffix to 70 characters: " data=" and 64 hex digits.
        if (p[0] != 0 && sz <= 32)
            s += " data=" + hex(p.data() + 4, sz);
        return s;
    }
    default:
        std::snprintf(buf, sizeof buf, "RX %02X UNKNOWN len=%zu", f.fn, p.size());
        return buf;
    }
}

// Routes a frame by its function code. Function 0x80 has two meanings: an upload block while a
// module or monitor image is being received, a write to the selected chip otherwise.
std::vector<Answer> Firmware::handle(const HostFrame& f, Micros now, const FrameFaults& ff)
{
    if (f.fn != 0x60) {
        // Any new command ends the wait for a pending write.
        m_pending = Pending{};
        m_timerAt = kNever;
    }
    // This fault is sticky: once set it holds for later selections too, not just for this frame.
    if (ff.parForever)
        m_parForever = true;
    switch (f.fn) {
    case 0x50: return onVersion(now);
    case 0x30: return onSelect(f, now, ff);
    case 0x40: return onParams(f, now);
    case 0x60: return onRepoll(now);
    case 0x00: return onRead(f, now);
    case 0x80:
        if (m_mode != Mode::Normal)
            return onUpload(f, now, ff);
        return onWrite(f, now, ff);
    default:
        m_log("ERR unknown function " + std::to_string(f.fn));
        return {};
    }
}

std::vector<Answer> Firmware::onVersion(Micros now)
{
    // The serial number sits in the second and third address bytes, low byte first: 1000 is 0x03E8
    // and gives 00 E8 03.
    std::array<std::uint8_t, 3> ad{0, static_cast<std::uint8_t>(m_cfg.identity.serial & 0xFF),
                                   static_cast<std::uint8_t>(m_cfg.identity.serial >> 8)};
    return {Answer{codec::progFrame(0x20, 4, ad, versionData()), now, true}};
}

// Selects what later frames work on. The two special names start an upload; other names select a
// chip, after checks that can answer with status 2 for a missing module, 5 for an empty socket or
// 6 for wrong idents. Passing them gives status 1.
std::vector<Answer> Firmware::onSelect(const HostFrame& f, Micros now, const FrameFaults& ff)
{
    const auto& p = f.payload;
    if (p.size() < 11) {
        m_log("ERR selection too short");
        return {};
    }
    // Must run before the mode changes, since it logs an unfinished upload according to the old
    // mode.
    finishUpload();
    m_selOpt = p[0];
    m_selName.assign(p.begin() + 1, p.begin() + 11);
    std::vector<std::uint8_t> sentIdents;
    if (p.size() >= 16) {
        // Limited to the bytes present; the size test above keeps the subtraction from wrapping.
        const std::size_t n = std::min<std::size_t>(p[15], p.size() - 16);
        sentIdents.assign(p.begin() + 16, p.begin() + 16 + static_cast<long>(n));
    }

    auto code1 = [&](std::array<std::uint8_t, 3> ad, int par) {
        return std::vector<Answer>{Answer{codec::progFrame(0x20, 1, ad, idData(par)), now, true}};
    };

    if (m_selName == kSystemModule) {
        // The buffer starts empty because the module's length becomes known only from its header;
        // onUpload() grows it as blocks arrive.
        m_mode = Mode::UploadModule;
        m_upload.clear();
        m_uploadSeen.clear();
        m_uploadDups = 0;
        m_uploadDone = false;
        auto ad = variant();
        if (ff.wrongVariant)
            for (auto& b : ad)
                b ^= 0xFF;
        return code1(ad, 0);
    }
    if (m_selName == kMonitorModule) {
        if (ff.refuseMon) {
            m_mode = Mode::Normal;
            return {Answer{statusMessageFrame(5, messageKind0("Monitor refused")), now, true}};
        }
        if (ff.missing || monitorLoaderMissing()) {
            m_mode = Mode::Normal;
            return {Answer{codec::progFrame(0x20, 2, variant(), idData(0)), now, true}};
        }
        m_mode = Mode::UploadMonitor;
        // Unlike a module, the monitor image has a fixed size, so its buffers are allocated in
        // full and completeness means that no position is left unseen.
        m_upload.assign(kMonitorSize, 0);
        m_uploadSeen.assign(kMonitorSize, 0);
        m_uploadDups = 0;
        m_uploadDone = false;
        return code1(variant(), 0);
    }
    m_mode = Mode::Normal;

    const int parNow = m_parForever ? 1 : -1;
    if (ff.missing || !installed(m_selName)) {
        return {Answer{codec::progFrame(0x20, 2, variant(), idData(parNow >= 0 ? parNow : (m_needPar ? 1 : 0))), now, true}};
    }
    std::optional<std::uint32_t> sentSize;
    if (p.size() >= 15 && p[11] == 3)
        sentSize = u24(p, 12);
    // Has to come before memory(): it may replace the DeviceMemory, which would leave mem
    // dangling.
    chooseDevice(m_selName, sentSize, sentIdents);
    DeviceMemory& mem = memory(m_selName);
    const Profile& prof = mem.profile;
    // Option bit 0x04 skips both socket checks. Otherwise 0x20 asks for the presence check and
    // 0x08 for the ident check.
    if (!(m_selOpt & 0x04)) {
        if ((m_selOpt & 0x20) && !prof.present)
            return {Answer{statusMessageFrame(5, textMessage(mem, kTextNoDevice, "No device in socket")), now, true}};
        if (m_selOpt & 0x08) {
            // The host's idents take precedence over the profile's. The chip side comes from
            // socketIdents when set, which lets a profile act as a socket with another chip in it.
            const std::vector<std::uint8_t>& expected = sentIdents.empty() ? prof.devIdents : sentIdents;
            const std::vector<std::uint8_t> real = prof.socketIdents ? *prof.socketIdents : prof.devIdents;
            if (!expected.empty() && expected != real) {
                std::vector<std::uint8_t> msg{4, 0, static_cast<std::uint8_t>(expected.size())};
                msg.insert(msg.end(), expected.begin(), expected.end());
                // The found values are cut or zero-filled to the expected count, because the
                // message has one count for both. Expected 1E 95 against 1E 94 gives 04 00 02 1E
                // 95 1E 94.
                for (std::size_t i = 0; i < expected.size(); ++i)
                    msg.push_back(i < real.size() ? real[i] : 0);
                return {Answer{statusMessageFrame(6, msg), now, true}};
            }
        }
    }
    // Three sources in rising priority: the state left by an upload, a value fixed in the profile,
    // and the sticky fault.
    int par = m_needPar ? 1 : 0;
    if (prof.par >= 0)
        par = prof.par;
    if (m_parForever)
        par = 1;
    return code1(variant(), par);
}

// The parameter text is not examined; its arrival is enough to clear the request. The answer has 0
// in the last byte even under parForever, while the next successful chip selection asks again.
std::vector<Answer> Firmware::onParams(const HostFrame&, Micros now)
{
    m_needPar = false;
    return {Answer{codec::progFrame(0x20, 1, variant(), idData(0)), now, true}};
}

// The address is split between two parts of the frame: its low and middle bytes follow op in the
// address field, its high byte opens the data. Address 0x123456 gives op 56 34 and then 12 00 64
// in hex.
std::vector<std::uint8_t> Firmware::progressFrame(int op, std::uint32_t addr) const
{
    std::array<std::uint8_t, 3> ad{static_cast<std::uint8_t>(op), static_cast<std::uint8_t>(addr & 0xFF),
                                   static_cast<std::uint8_t>((addr >> 8) & 0xFF)};
    return codec::progFrame(0x20, 8, ad, {static_cast<std::uint8_t>((addr >> 16) & 0xFF), 0, 100});
}

// Answers from the pending write: silence if there is none, otherwise a progress frame or the
// stored acknowledgement. The write is not carried out again, so a host may repoll as often as it
// likes.
std::vector<Answer> Firmware::onRepoll(Micros now)
{
    Pending& w = m_pending;
    if (!w.active)
        return {};
    if (w.endless)
        return {Answer{progressFrame(w.op, w.pa), now, true}};
    if (w.repollsNeeded > 0) {
        // With repollsNeeded at 3, two repolls get progress and the third gets the
        // acknowledgement. The counter is then 0 and later repolls take the timed path below.
        if (--w.repollsNeeded > 0)
            return {Answer{progressFrame(w.op, w.pa), now, true}};
        w.ackSent = true;
        // Enough repolls do not shorten the busy time: the acknowledgement is still not due before
        // readyAt.
        return {Answer{w.ack, std::max(now, w.readyAt), true}};
    }
    if (now < w.readyAt)
        return {Answer{progressFrame(w.op, w.pa + w.sz / 2), now, true}};
    // Ready: the answer again (the first one may have been lost).
    w.ackSent = true;
    return {Answer{w.ack, now, true}};
}

// Serves writes whose progress never ends. For anything else it switches the timer off, so a
// deadline left behind cannot keep firing.
std::vector<Answer> Firmware::onTimer(Micros now)
{
    if (!m_pending.active || !m_pending.endless) {
        m_timerAt = kNever;
        return {};
    }
    if (now < m_timerAt)
        return {};
    // Counting from now, not from the missed deadline, avoids a burst of frames after a late call.
    m_timerAt = now + m_progressPeriod;
    return {Answer{progressFrame(m_pending.op, m_pending.pa), now, false}};
}

// Translates a chip address into a byte of main or eeprom, or null where nothing is mapped. The
// boot window is tested first and the EEPROM next, so they win where ranges overlap. Callers must
// handle null.
std::uint8_t* Firmware::mainCell(DeviceMemory& m, std::uint32_t pa)
{
    const Profile& p = m.profile;
    if (p.bootAddr && pa >= p.bootAddr && pa < p.bootAddr + 16) {
        // The 16 byte boot window maps to main starting at size rounded down to 16. With mainStart
        // 0, size 0x8000 and bootAddr 0x1000, address 0x1003 becomes index 0x8003, which is null
        // unless main extends that far. An underflow in the subtraction also yields an index too
        // large to pass the test.
        const std::uint32_t limit = p.size & ~15u;
        const std::uint32_t idx = limit + (pa - p.bootAddr) - p.mainStart;
        return idx < m.main.size() ? &m.main[idx] : nullptr;
    }
    if (p.eeSize && pa >= p.eeBase && pa < p.eeBase + p.eeSize)
        return &m.eeprom[pa - p.eeBase];
    if (pa >= p.mainStart && pa < p.size && pa - p.mainStart < m.main.size())
        return &m.main[pa - p.mainStart];
    return nullptr;
}

// Walks the sector list with running bounds until one contains the address, then returns that
// sector's bit. Addresses outside the listed sectors count as unprotected.
bool Firmware::isProtected(const DeviceMemory& m, std::uint32_t pa) const
{
    const Profile& p = m.profile;
    if (p.protectKind != 1 || p.sectors.empty() || pa < p.mainStart)
        return false;
    const std::uint32_t off = pa - p.mainStart;
    std::uint32_t lo = 0, hi = p.mainSize();
    for (std::size_t i = 0; i < p.sectors.size() && i < 1024; ++i) {
        std::uint32_t first, last;
        if (p.sectorsFromTop) {
            // From the top, sector 0 is the highest: in 0x10000 bytes a first sector of 0x4000
            // covers 0xC000 to 0xFFFF. The min() keeps the unsigned subtraction from wrapping when
            // the sectors add up to more than the chip.
            first = hi - std::min(hi, p.sectors[i]);
            last = hi;
            hi = first;
        } else {
            first = lo;
            last = lo + p.sectors[i];
            lo = last;
        }
        if (off >= first && off < last)
            return (m.protect[i / 8] >> (i % 8)) & 1;
    }
    return false;
}

// The bounds are offsets into main, not chip addresses, and to is exclusive. Ranges past the end
// are cut, so callers may pass blocks larger than the chip.
void Firmware::eraseRange(DeviceMemory& m, std::uint32_t from, std::uint32_t to)
{
    to = std::min<std::uint32_t>(to, static_cast<std::uint32_t>(m.main.size()));
    for (std::uint32_t i = from; i < to; ++i)
        m.main[i] = m.profile.blank;
}

std::vector<std::uint8_t> Firmware::textMessage(const DeviceMemory& m, const char* key, const char* fallback) const
{
    // Option bit 0x01 from the last selection chooses between the profile's two texts for the key.
    const bool second = (m_selOpt & 0x01) != 0;
    std::string t = m.profile.text(key, second);
    if (t.empty())
        t = fallback;
    return messageKind0(t);
}

// Programs byte by byte and stops at the first failure, returning its message; an empty result
// means success. Bytes before the failure stay programmed. Unmapped addresses are skipped without
// an error.
std::vector<std::uint8_t> Firmware::programMain(DeviceMemory& m, std::uint32_t pa,
                                                const std::vector<std::uint8_t>& data)
{
    const Profile& p = m.profile;
    const bool verify = (m_selOpt & 0x10) != 0;
    const bool wide = p.width > 8;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::uint32_t a = pa + static_cast<std::uint32_t>(i);
        std::uint8_t* cell = mainCell(m, a);
        if (!cell)
            continue;
        if (isProtected(m, a))
            return textMessage(m, kTextProtected, "Sector is protected");
        // A weak cell ignores programming and keeps its value, so a verify finds it wrong unless
        // it already held the data.
        const bool weak = std::find(p.weakCells.begin(), p.weakCells.end(), a) != p.weakCells.end();
        // Programming can only move bits away from the blank state. With blank FF a cell holding
        // 0F and data F0 ends as 00, so writing over old data without an erase shows up in the
        // verify; with blank 00 bits can only be set.
        if (!weak)
            *cell = p.blank == 0x00 ? static_cast<std::uint8_t>(*cell | data[i]) : static_cast<std::uint8_t>(*cell & data[i]);
        if (verify && *cell != data[i]) {
            if (!wide)
                return messageAddr(2, a, data[i], *cell, false);
            // Word devices report the whole word around the failing byte.
            const std::size_t even = i & ~static_cast<std::size_t>(1);
            const std::uint32_t wa = a & ~1u;
            // A word whose second byte lies beyond the data takes 0 for it.
            unsigned need = data[even] | ((even + 1 < data.size() ? data[even + 1] : 0) << 8);
            std::uint8_t* c0 = mainCell(m, wa);
            std::uint8_t* c1 = mainCell(m, wa + 1);
            unsigned dev = (c0 ? *c0 : 0) | ((c1 ? *c1 : 0) << 8);
            return messageAddr(2, wa, need, dev, true);
        }
    }
    return {};
}

// Carries out one write sub-function on the chip. An empty result means success; otherwise it is
// the message that onWrite() puts into the acknowledgement.
std::vector<std::uint8_t> Firmware::writeSub(DeviceMemory& m, int sub, std::uint32_t pa,
                                             const std::vector<std::uint8_t>& data)
{
    const Profile& p = m.profile;
    // Writes past the current end enlarge the area, with any gap taking the fill value, so these
    // areas need no size from the profile.
    auto storeAt = [](std::vector<std::uint8_t>& area, std::uint32_t at, const std::vector<std::uint8_t>& d,
                      std::uint8_t fill) {
        if (area.size() < at + d.size())
            area.resize(at + d.size(), fill);
        std::copy(d.begin(), d.end(), area.begin() + at);
    };
    switch (sub) {
    case 0x00:
        if (p.isPld()) {
            // PLD data come as pairs of value and mask, so two address units stand for one cell:
            // pa 20 starts at cell 10. A trailing single byte is ignored.
            const std::uint32_t addr = pa / 2;
            for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
                const std::uint32_t at = addr + static_cast<std::uint32_t>(i / 2);
                if (at >= m.pld.size())
                    break;
                const std::uint8_t v = data[i], mk = data[i + 1];
                // Bits outside the mask keep their state: cell F0 with value 0F and mask 3C gives
                // C0 | 0C = CC.
                m.pld[at] = static_cast<std::uint8_t>((m.pld[at] & ~mk) | (v & mk));
            }
            return {};
        }
        if (p.isPlm()) {
            storeAt(m.plm, pa, data, 0);
            return {};
        }
        return programMain(m, pa, data);
    case 0x01: {
        if (data.size() < 4)
            return {};
        // A fill sends a length and one word, which is expanded here: length 5 with 34 12 becomes
        // 34 12 34 12 34. It then goes through programMain() like ordinary data, including
        // protection and verify.
        const unsigned len = data[0] | (data[1] << 8);
        std::vector<std::uint8_t> bytes(len);
        for (unsigned i = 0; i < len; ++i)
            bytes[i] = data[2 + (i & 1)];
        return programMain(m, pa, bytes);
    }
    // Blank check: main first, then EEPROM, with the first cell that is not blank reported at its
    // chip address.
    case 0x03: {
        for (std::size_t i = 0; i < m.main.size(); ++i)
            if (m.main[i] != p.blank)
                return messageAddr(3, p.mainStart + static_cast<std::uint32_t>(i), p.blank, m.main[i], false);
        for (std::size_t i = 0; i < m.eeprom.size(); ++i)
            if (m.eeprom[i] != p.blank)
                return messageAddr(3, p.eeBase + static_cast<std::uint32_t>(i), p.blank, m.eeprom[i], false);
        return {};
    }
    case 0x04: {
        if (data.size() < 2)
            return {};
        const std::uint16_t no = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
        // Vectors pass unless the profile lists their number as failing; the pin states themselves
        // are not evaluated.
        if (std::find(p.failVectors.begin(), p.failVectors.end(), no) == p.failVectors.end())
            return {};
        std::vector<std::uint8_t> pins(data.begin() + 2, data.end());
        if (pins.size() > 84)
            pins.resize(84);
        std::vector<std::uint8_t> real = pins;
        // The found states copy the expected ones except for the first pin, which is flipped
        // between H and L or 0 and 1, or becomes X. The message thus shows one clear difference.
        if (!real.empty())
            real[0] = real[0] == 'H' ? 'L' : real[0] == 'L' ? 'H' : real[0] == '0' ? '1' : real[0] == '1' ? '0' : 'X';
        std::vector<std::uint8_t> msg{8, 0, data[0], data[1], static_cast<std::uint8_t>(pins.size())};
        msg.insert(msg.end(), pins.begin(), pins.end());
        msg.insert(msg.end(), real.begin(), real.end());
        return msg;
    }
    case 0x10:
        storeAt(m.misc10, pa, data, 0xFF);
        // Stays set until an erase of the PLD clears it.
        if (p.isPld())
            m.pldSecured = true;
        if (p.devClass == 7 && data.size() == 1 && data[0] == 1)
            m.poweredOff = true;
        return {};
    case 0x20: {
        if (p.isPld()) {
            std::fill(m.pld.begin(), m.pld.end(), 0);
            m.pldSecured = false;
            return {};
        }
        // The data are a bit map of 64 KB blocks: bit 9, found in byte 1, erases 0x90000 to
        // 0x9FFFF. At most 16 bytes are taken this way, so the highest bound is 128 << 16 and fits
        // in 32 bits.
        if (p.eraseKind == 0x40 && data.size() <= 16) {
            for (std::size_t b = 0; b < data.size() * 8; ++b)
                if ((data[b / 8] >> (b % 8)) & 1)
                    eraseRange(m, static_cast<std::uint32_t>(b) << 16, static_cast<std::uint32_t>(b + 1) << 16);
            return {};
        }
        // The data hold one bit per sector, in the same order and direction as in isProtected().
        // Sectors not chosen must still be walked, because the bounds of the next one depend on
        // them. A chosen sector that is protected is skipped without an error.
        if ((p.eraseKind == 0x60 || p.eraseKind == 0x80) && !p.sectors.empty()) {
            std::uint32_t lo = 0, hi = p.mainSize();
            for (std::size_t i = 0; i < p.sectors.size() && i / 8 < data.size(); ++i) {
                std::uint32_t first, last;
                if (p.sectorsFromTop) {
                    first = hi - std::min(hi, p.sectors[i]);
                    last = hi;
                    hi = first;
                } else {
                    first = lo;
                    last = lo + p.sectors[i];
                    lo = last;
                }
                const bool chosen = (data[i / 8] >> (i % 8)) & 1;
                const bool prot = (m.protect[i / 8] >> (i % 8)) & 1;
                if (chosen && !prot)
                    eraseRange(m, first, last);
            }
            return {};
        }
        // Remaining cases erase main and EEPROM together; configuration, encryption and protection
        // keep their contents.
        eraseRange(m, 0, static_cast<std::uint32_t>(m.main.size()));
        std::fill(m.eeprom.begin(), m.eeprom.end(), p.blank);
        return {};
    }
    case 0x30:
        // Keeps the configuration as it stood just before this write.
        m.preConfig = m.config;
        storeAt(m.config, pa, data, 0xFF);
        return {};
    case 0x40:
        // The same sub-function is a compare for device class 4: nothing is changed and the first
        // difference is reported. For other classes it adds protection bits, which sub-function
        // 0x50 clears.
        if (p.devClass == 4) {
            for (std::size_t i = 0; i < data.size(); ++i) {
                const std::uint32_t a = pa + static_cast<std::uint32_t>(i);
                std::uint8_t* cell = mainCell(m, a);
                const std::uint8_t dev = cell ? *cell : p.blank;
                if (dev != data[i])
                    return messageAddr(2, a, data[i], dev, false);
            }
            return {};
        }
        for (std::size_t i = 0; i < data.size() && i < m.protect.size(); ++i)
            m.protect[i] |= data[i];
        return {};
    case 0x50:
        std::fill(m.protect.begin(), m.protect.end(), 0);
        return {};
    case 0x60:
        storeAt(m.encrypt, pa, data, 0xFF);
        return {};
    case 0x70:
        storeAt(m.regs, pa, data, 0xFF);
        return {};
    // An unknown sub-function changes nothing and counts as success.
    default:
        return {};
    }
}

// Returns exactly sz bytes whatever the address: positions outside an area read as that area's
// fill value, and an unknown sub-function reads as blank.
std::vector<std::uint8_t> Firmware::readSub(DeviceMemory& m, int sub, std::uint32_t pa, unsigned sz)
{
    const Profile& p = m.profile;
    std::vector<std::uint8_t> out(sz, p.blank);
    auto from = [&](const std::vector<std::uint8_t>& area, std::uint8_t fill) {
        for (unsigned i = 0; i < sz; ++i)
            out[i] = pa + i < area.size() ? area[pa + i] : fill;
    };
    switch (sub) {
    case 0x00:
    case 0xA0:
        if (p.isPld()) {
            // Here pa counts PLD cells directly, whereas a write halves it because of its value
            // and mask pairs.
            from(m.pld, 0);
        } else if (p.isPlm()) {
            from(m.plm, 0);
        } else {
            for (unsigned i = 0; i < sz; ++i) {
                std::uint8_t* cell = mainCell(m, pa + i);
                out[i] = cell ? *cell : p.blank;
            }
        }
        break;
    case 0x30: from(m.config, 0xFF); break;
    case 0x80: {
        for (unsigned i = 0; i < sz; ++i)
            out[i] = pa + i < m.ident.size() ? m.ident[pa + i] : 0;
        break;
    }
    case 0x10: from(m.misc10, 0xFF); break;
    case 0x60: from(m.encrypt, 0xFF); break;
    case 0x70: from(m.regs, 0xFF); break;
    default: break;
    }
    return out;
}

// Requests that are too short or ask for more than 256 bytes are logged and left unanswered.
// Others are served from the selected module's memory, which is created if this is its first use.
std::vector<Answer> Firmware::onRead(const HostFrame& f, Micros now)
{
    const auto& p = f.payload;
    if (p.size() < 6) {
        m_log("ERR read request too short");
        return {};
    }
    const int sub = p[0];
    const std::uint32_t pa = u24(p, 1);
    const unsigned sz = p[4] | (p[5] << 8);
    if (sz > 256) {
        m_log("ERR read size=" + std::to_string(sz));
        return {};
    }
    DeviceMemory& m = memory(m_selName);
    std::vector<std::uint8_t> data = readSub(m, sub, pa, sz);
    const std::array<std::uint8_t, 3> ad{p[1], p[2], p[3]};
    // A run-length answer only where it is shorter than the data.
    bool uniform = m.profile.rle && sz > 4;
    // Comparing with data[i & 1] accepts any repeated two-byte pattern, not just one repeated
    // byte. For 256 bytes of FF the short answer is 00 01 FF FF: the size low byte first, then the
    // word.
    for (unsigned i = 2; uniform && i < sz; ++i)
        uniform = data[i] == data[i & 1];
    if (uniform) {
        const std::vector<std::uint8_t> rfw{static_cast<std::uint8_t>(sz & 0xFF), static_cast<std::uint8_t>(sz >> 8),
                                            data[0], data[1]};
        return {Answer{codec::progFrame(0x00, 1, ad, rfw), now, true}};
    }
    return {Answer{codec::progFrame(0x00, 0, ad, data), now, true}};
}

// The payload must hold at least the four header bytes or the subtraction wraps; both callers test
// that first.
bool Firmware::refuseOversize(const std::vector<std::uint8_t>& payload)
{
    const std::size_t n = payload.size() - 4;
    if (n <= 256)
        return false;
    m_log("ERR write size=" + std::to_string(n));
    return true;
}

// Applies the write at once and simulates the duration through answer times alone. The finished
// acknowledgement is stored in m_pending before anything is returned, so a repoll can fetch it if
// the first one is withheld or lost.
std::vector<Answer> Firmware::onWrite(const HostFrame& f, Micros now, const FrameFaults& ff)
{
    const auto& p = f.payload;
    if (p.size() < 4) {
        m_log("ERR write request too short");
        return {};
    }
    if (refuseOversize(p))
        return {};
    const int sub = p[0];
    const std::uint32_t pa = u24(p, 1);
    const std::vector<std::uint8_t> data(p.begin() + 4, p.end());
    DeviceMemory& m = memory(m_selName);

    // A message from a rule replaces the write altogether, so the chip's memory stays unchanged in
    // that case.
    std::vector<std::uint8_t> msg = ff.ackMsg ? buildMessage(*ff.ackMsg) : writeSub(m, sub, pa, data);
    const std::array<std::uint8_t, 3> ad{p[1], p[2], p[3]};
    // The first data byte is 0 for success or 1 when a message follows; both together are limited
    // to 256 bytes.
    std::vector<std::uint8_t> ackData{0};
    if (!msg.empty()) {
        ackData[0] = 1;
        ackData.insert(ackData.end(), msg.begin(), msg.end());
        if (ackData.size() > 256)
            ackData.resize(256);
    }

    Pending& w = m_pending;
    w = Pending{};
    w.active = true;
    w.readyAt = now + m.profile.busyUs;
    w.ack = codec::progFrame(0x80, 0, ad, ackData);
    w.op = sub;
    w.pa = pa;
    // A fill covers the length given in its header, not the few bytes sent, and the progress
    // addresses are derived from this.
    w.sz = sub == 1 && data.size() >= 2 ? static_cast<std::uint32_t>(data[0] | (data[1] << 8))
                                        : static_cast<std::uint32_t>(data.size());
    w.repollsNeeded = ff.busyRepolls;
    w.endless = ff.progressForever;

    std::vector<Answer> out;
    const int n = m.profile.progressFrames;
    for (int i = 0; i < n; ++i) {
        // Progress frames divide the busy time evenly, leaving the last step for the
        // acknowledgement. With three frames, 4000 us and 256 bytes they are due after 1000, 2000
        // and 3000 us at offsets 64, 128 and 192.
        const Micros at = now + static_cast<Micros>(m.profile.busyUs) * (i + 1) / (n + 1);
        out.push_back(Answer{progressFrame(sub, pa + w.sz * static_cast<std::uint32_t>(i + 1) / static_cast<std::uint32_t>(n + 1)), at, false});
    }
    // No acknowledgement is sent in this case; the armed timer keeps progress coming until a new
    // command clears the pending write.
    if (w.endless) {
        m_timerAt = now + m_progressPeriod;
        out.push_back(Answer{progressFrame(sub, pa), now, false});
        return out;
    }
    // The acknowledgement is held back here and handed out by onRepoll() once enough repolls have
    // come.
    if (w.repollsNeeded > 0)
        return out;
    w.ackSent = true;
    out.push_back(Answer{w.ack, w.readyAt, true});
    return out;
}

// Stores one block of an image, records which positions have arrived and checks after each block
// whether the image is complete. Blocks may come in any order, since completeness is judged by
// position.
std::vector<Answer> Firmware::onUpload(const HostFrame& f, Micros now, const FrameFaults& ff)
{
    const auto& p = f.payload;
    if (p.size() < 4) {
        m_log("ERR upload block too short");
        return {};
    }
    if (refuseOversize(p))
        return {};
    const std::uint32_t off = p[1] | (p[2] << 8) | (static_cast<std::uint32_t>(p[3]) << 16);
    const std::size_t len = p.size() - 4;
    if (m_mode == Mode::UploadMonitor) {
        for (std::size_t i = 0; i < len; ++i) {
            const std::uint32_t at = off + static_cast<std::uint32_t>(i);
            if (at >= kMonitorSize) {
                // Bytes past the image are dropped but counted with the repeats, which is enough
                // to make the final check report the upload as bad.
                ++m_uploadDups;
                continue;
            }
            if (m_uploadSeen[at]++)
                ++m_uploadDups;
            m_upload[at] = p[4 + i];
        }
        checkMonitorUpload(ff.keepVersion);
    } else {
        // Growing leaves zeros in any gap, and their seen marks stay 0 until the missing block
        // arrives.
        if (m_upload.size() < off + len) {
            m_upload.resize(off + len, 0);
            m_uploadSeen.resize(off + len, 0);
        }
        for (std::size_t i = 0; i < len; ++i) {
            if (m_uploadSeen[off + i]++)
                ++m_uploadDups;
            m_upload[off + i] = p[4 + i];
        }
        checkModuleUpload(ff.stillMissing);
    }
    // The block has been stored by now, so a host that repeats it for want of an answer raises the
    // repeat count.
    if (ff.noAck)
        return {};
    std::array<std::uint8_t, 3> ad{p[1], p[2], p[3]};
    // Flipping the lowest address bit yields an acknowledgement that does not match the block
    // sent.
    if (ff.ackAddr)
        ad[0] ^= 0x01;
    return {Answer{codec::progFrame(0x80, 0, ad, {0}), now, true}};
}

// Runs after every block and returns until the image is complete, then reports once; m_uploadDone
// prevents a second report for repeated blocks. Completion registers the module as installed and
// makes the next selection ask for parameters.
void Firmware::checkModuleUpload(bool stillMissing)
{
    if (m_uploadDone || m_upload.size() < 32)
        return;
    // The length in bytes 30 and 31 includes the 32 byte header, so smaller values are rejected.
    // That also covers a header not received yet, whose zeros read as length 0.
    const std::uint32_t size = m_upload[30] | (m_upload[31] << 8);
    if (size < 32 || m_upload.size() < size)
        return;
    for (std::uint32_t i = 0; i < size; ++i)
        if (!m_uploadSeen[i])
            return;
    m_uploadDone = true;
    const std::string name(m_upload.begin() + 10, m_upload.begin() + 20);
    std::string check = "none";
    // Without an image in the manifest the check stays "none"; otherwise length and contents must
    // both agree.
    if (const std::vector<std::uint8_t>* expected = m_cfg.manifest.moduleImageFor(m_cfg.identity.model, name))
        check = expected->size() == size && std::equal(expected->begin(), expected->end(), m_upload.begin())
                    ? "ok"
                    : "bad";
    char buf[160];
    std::snprintf(buf, sizeof buf, "UPLOAD module name=\"%s\" id=%s len=%u dups=%u check=%s%s",
                  printable({name.begin(), name.end()}).c_str(), hex(m_upload.data() + 6, 3).c_str(), size,
                  m_uploadDups, check.c_str(), stillMissing ? " still-missing" : "");
    m_log(buf);
    // With this fault the upload is logged as complete, yet the module is not registered as
    // installed.
    if (!stillMissing) {
        m_installed.insert(name);
        m_missing.erase(name);
    }
    m_needPar = true;
}

// Waits until the whole 32768 byte image has been seen, then checks the personal record, repeats
// and unused tail, and logs one verdict.
void Firmware::checkMonitorUpload(bool keepVersion)
{
    if (m_uploadDone)
        return;
    for (std::uint8_t seen : m_uploadSeen)
        if (!seen)
            return;
    m_uploadDone = true;
    const Identity& id = m_cfg.identity;
    // The record expected in the image is the serial number, low byte first, and the first nine
    // identity data bytes: 2 + 9 = 11. The host has to place it at offset 624.
    std::uint8_t rec[kPersLen];
    rec[0] = static_cast<std::uint8_t>(id.serial & 0xFF);
    rec[1] = static_cast<std::uint8_t>(id.serial >> 8);
    for (std::uint32_t i = 0; i < 9; ++i)
        rec[2 + i] = id.data[i];
    const bool pers = std::memcmp(rec, m_upload.data() + kPersOffset, kPersLen) == 0;
    std::string tail;
    std::optional<std::uint32_t> imageLen = m_cfg.manifest.monitorImageLenFor(id.model);
    const std::vector<std::uint8_t>* mon = m_cfg.manifest.moduleImageFor(id.model, "MONITOR   ");
    // Without a stated length, the MONITOR module's image serves, less its 32 byte header. The
    // size test keeps that subtraction from wrapping.
    if (!imageLen && mon && mon->size() >= 32)
        imageLen = static_cast<std::uint32_t>(mon->size() - 32);
    if (imageLen) {
        bool ok = true;
        // Positions after the real image must hold FF. If no length is known, tail stays empty and
        // does not count against the upload.
        for (std::uint32_t i = *imageLen; i < kMonitorSize; ++i)
            ok = ok && m_upload[i] == 0xFF;
        tail = ok ? " tail=ok" : " tail=bad";
    }
    const std::string fw(m_upload.begin() + kFwOffset, m_upload.begin() + kFwOffset + 5);
    const bool good = pers && m_uploadDups == 0 && tail != " tail=bad";
    char buf[160];
    if (good)
        std::snprintf(buf, sizeof buf, "MONITOR complete 0..32767 pers=ok fw=%s%s", printable({fw.begin(), fw.end()}).c_str(),
                      tail.c_str());
    else
        std::snprintf(buf, sizeof buf, "MONITOR bad 0..32767 dups=%u pers=%s fw=%s%s", m_uploadDups, pers ? "ok" : "bad",
                      printable({fw.begin(), fw.end()}).c_str(), tail.c_str());
    m_log(buf);
    // The simulated device now reports the version found in the image, unless the fault keeps the
    // old one; monitorLoaderMissing() compares against the same field.
    if (!keepVersion)
        m_cfg.identity.fw = fw;
    m_needPar = true;
}

// Called when a new selection arrives, to close whatever upload was running. A completed one has
// already been logged, so just the mode is reset.
void Firmware::finishUpload()
{
    if (m_mode == Mode::Normal || m_uploadDone) {
        m_mode = Mode::Normal;
        return;
    }
    if (m_mode == Mode::UploadMonitor) {
        std::size_t got = 0;
        // The monitor buffer has its full size from the start, so received bytes are counted by
        // their seen marks. An upload that never got a block is not logged.
        for (std::uint8_t s : m_uploadSeen)
            got += s ? 1 : 0;
        if (got)
            m_log("MONITOR incomplete received=" + std::to_string(got));
    } else if (!m_upload.empty()) {
        m_log("UPLOAD incomplete received=" + std::to_string(m_upload.size()));
    }
    m_mode = Mode::Normal;
}

}  // namespace progsim
