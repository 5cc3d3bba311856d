#pragma once
// The host stack against a simulator process: start the simulator CLI on a
// pty or a stand-in socket, open the product's link to it, run one exchange
// in the engine's stepping (select first, as many requests in flight as the
// pool gives, Abort), and read the simulator's wire statistics.

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace linkbench {

struct SimOptions {
    bool usb = false;
    int baud = 0;                     // 0: not paced
    std::string profile = "rom512k";  // built-in profile id
    std::vector<uint8_t> mainImage;   // preset main memory (empty: blank)
    std::vector<std::string> extra;   // more simulator arguments
};

struct SimStats {
    uint64_t rxFrames = 0, rxBytes = 0, txFrames = 0, txBytes = 0;
    uint64_t wireBytes() const { return rxBytes + txBytes; }
};

class SimProcess {
public:
    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts the simulator (the progsim executable) in a fresh directory and
    // waits for its link to appear.
    bool start(const std::string& exe, const SimOptions& options, std::string* error);
    // SIGTERM, wait, and the statistics it wrote.
    SimStats stop();

    const std::string& dir() const { return m_dir; }
    const std::string& linkPath() const { return m_link; }
    bool usb() const { return m_usb; }

private:
    pid_t m_pid = -1;
    std::string m_dir;
    std::string m_link;
    bool m_usb = false;
};

// Points the link at the simulator (ZEL_COM_PORTS="COM7=..." or
// ZEL_USB_BACKEND=sim:<dir>), resets it, allocates the pool and opens the
// port ("COM7" or "USB0").  0 or the open's negative result.
int openHostLink(const SimProcess& sim, const std::string& moduleName);
void closeHostLink();

struct ExchangeResult {
    int rc = 0;
    double wallSeconds = 0;
    double cpuMicros = 0;  // user + system time of this process
    uint64_t bytesMoved = 0;
};

// One exchange of count requests of blockSize bytes from address 0: reads
// into data (resized), or writes from data.
ExchangeResult runExchange(bool write, int count, int blockSize, std::vector<uint8_t>& data);

// The progsim executable: $PROGSIM_EXE, else the one this build made.
std::string simulatorPath();

} // namespace linkbench
