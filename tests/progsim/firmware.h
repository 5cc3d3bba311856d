#pragma once
// The firmware model: what the programmer answers to each host frame.
// Internal to the simulator; Core drives it.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/progsim/frame_codec.h"
#include "tests/progsim/progsim_core.h"

namespace progsim {

// One answer frame (unstuffed) and when it is ready.
struct Answer {
    std::vector<std::uint8_t> frame;
    Micros due = 0;
    bool main = true;      // the frame that answers (faults apply to it); progress frames are not
};

// Faults of one host frame that change what the firmware does.
struct FrameFaults {
    bool parForever = false;
    bool progressForever = false;
    int busyRepolls = 0;          // ack only after this many re-polls
    bool missing = false;         // selection: module missing
    bool stillMissing = false;    // upload: module stays missing
    bool refuseMon = false;
    bool keepVersion = false;
    bool wrongVariant = false;
    bool ackAddr = false;
    bool noAck = false;
    const Rule* status = nullptr; // answer with a status frame built from this rule
    const Rule* ackMsg = nullptr; // write ack carrying a message built from this rule
};

// Message bytes (kind u16 first) as prgMessage reads them, built from rule
// parameters: kind, width, addr, need, dev, n, m, no, text, nonul, len, raw.
std::vector<std::uint8_t> buildMessage(const Rule& r);
std::vector<std::uint8_t> messageKind0(const std::string& text);
std::vector<std::uint8_t> messageAddr(int kind, std::uint32_t addr, unsigned need, unsigned dev, bool wide);

// A status frame (type 0x20) carrying a message: message byte k at frame offset 4 + k.
std::vector<std::uint8_t> statusMessageFrame(std::uint8_t code, const std::vector<std::uint8_t>& msg);

class Firmware {
public:
    Firmware(Config& cfg, std::function<void(const std::string&)> log);

    // Handles one good host frame received at now.
    std::vector<Answer> handle(const HostFrame& f, Micros now, const FrameFaults& faults);
    // Timed work (endless progress frames): when, and run it.
    Micros nextTimer() const { return m_timerAt; }
    std::vector<Answer> onTimer(Micros now);

    // The frame under decoding, as rules see it.
    struct FrameInfo {
        int fn = -1;
        int sub = -1;
        std::uint32_t pa = 0;
        int opt = -1;
        std::string name;   // selected (or being selected) module
    };
    FrameInfo describe(const HostFrame& f) const;
    std::string logLine(const HostFrame& f) const;

    DeviceMemory& memory(const std::string& module);
    std::vector<std::string> memoryModules() const;
    const std::string& selected() const { return m_selName; }
    int selectedOptions() const { return m_selOpt; }
    bool installed(const std::string& module) const;
    const Profile& profileFor(const std::string& module) const;
    void addProfile(const Profile& p);
    Identity& identity() { return m_cfg.identity; }

private:
    enum class Mode { Normal, UploadModule, UploadMonitor };

    std::vector<std::uint8_t> versionData() const;
    std::array<std::uint8_t, 3> variant() const;
    std::vector<std::uint8_t> idData(int par) const;
    // "QM401MON  " answers code 2 while the firmware is older than the
    // manifest's monitor, until the module is uploaded.
    bool monitorLoaderMissing() const;
    // Among the devices sharing a module name, the one a selection's size
    // (and idents) describe becomes the module's profile.
    void chooseDevice(const std::string& module, std::optional<std::uint32_t> size,
                      const std::vector<std::uint8_t>& idents);
    std::vector<Answer> onVersion(Micros now);
    std::vector<Answer> onSelect(const HostFrame& f, Micros now, const FrameFaults& ff);
    std::vector<Answer> onParams(const HostFrame& f, Micros now);
    std::vector<Answer> onRepoll(Micros now);
    std::vector<Answer> onRead(const HostFrame& f, Micros now);
    std::vector<Answer> onWrite(const HostFrame& f, Micros now, const FrameFaults& ff);
    std::vector<Answer> onUpload(const HostFrame& f, Micros now, const FrameFaults& ff);
    // More than 256 data bytes after the 4-byte header: logged, not answered.
    bool refuseOversize(const std::vector<std::uint8_t>& payload);
    void finishUpload();
    void checkModuleUpload(bool stillMissing);
    void checkMonitorUpload(bool keepVersion);

    // Writes by sub-code; a non-empty result is the ack's message.
    std::vector<std::uint8_t> writeSub(DeviceMemory& m, int sub, std::uint32_t pa,
                                       const std::vector<std::uint8_t>& data);
    std::vector<std::uint8_t> programMain(DeviceMemory& m, std::uint32_t pa,
                                          const std::vector<std::uint8_t>& data);
    std::vector<std::uint8_t> readSub(DeviceMemory& m, int sub, std::uint32_t pa, unsigned sz);
    std::uint8_t* mainCell(DeviceMemory& m, std::uint32_t pa);
    bool isProtected(const DeviceMemory& m, std::uint32_t pa) const;
    void eraseRange(DeviceMemory& m, std::uint32_t from, std::uint32_t to);
    std::vector<std::uint8_t> textMessage(const DeviceMemory& m, const char* key, const char* fallback) const;
    std::vector<std::uint8_t> progressFrame(int op, std::uint32_t addr) const;

    Config& m_cfg;
    std::function<void(const std::string&)> m_log;
    std::map<std::string, std::unique_ptr<DeviceMemory>> m_mem;
    std::map<std::string, Profile> m_profiles;
    std::map<std::string, std::vector<Profile>> m_devices;  // every device of a module name
    std::set<std::string> m_installed;
    std::set<std::string> m_missing;   // modules without module until uploaded

    Mode m_mode = Mode::Normal;
    std::string m_selName;
    int m_selOpt = 0;
    bool m_needPar = true;
    bool m_parForever = false;

    // Upload reception.
    std::vector<std::uint8_t> m_upload;
    std::vector<std::uint8_t> m_uploadSeen;  // per offset: times received
    std::uint32_t m_uploadDups = 0;
    bool m_uploadDone = false;

    // The pending write and its answer.
    struct Pending {
        bool active = false;
        Micros readyAt = 0;
        std::vector<std::uint8_t> ack;
        bool ackSent = false;
        int repollsNeeded = 0;
        int op = 0;
        std::uint32_t pa = 0;
        std::uint32_t sz = 0;
        bool endless = false;
    } m_pending;
    Micros m_timerAt = kNever;
    Micros m_progressPeriod = 0;
};

}  // namespace progsim
