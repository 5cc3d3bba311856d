#pragma once
// The link's shared state: the open port, the receive record, the request
// queue and pool, and what is known about the programmer.  The link is used
// by one thread at a time (operation, script or UI thread), so nothing here
// is locked; tests reset it between cases.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IISerial;
class CCCom;
class CCUsb;
class IUsbBackend;

constexpr int RDSZ = 256;  // data bytes of one frame

// The receive record: the last frame the programmer sent.
struct PktHead {
    uint16_t len = 0;  // data length (frame length - 8)
    uint16_t cs = 0;   // running checksum while the frame is read
    uint8_t type = 0;  // high nibble of the header byte
    uint8_t lenLow = 0;
    uint8_t fn = 0;    // answer code
    uint8_t ad[3] = {};
    uint8_t data[RDSZ] = {};

    // The status answer from its first address byte on (ad, then data), and
    // the number of those bytes that were received.
    int message(uint8_t out[3 + RDSZ]) const;
};

enum : uint8_t { CM_REA = 0x00, CM_WR = 0x80 };
enum : uint8_t { FN_RFW = 1 };

// One request of the queue (in memory only; not a wire layout).
struct ReqPacket {
    ReqPacket* next = nullptr;
    uint16_t flags = 0;      // bit 0: select the device type before sending
    uint32_t bufAddr = 0;    // host buffer address the data belong to
    uint32_t pa = 0;         // device address; the low three bytes go on the wire
    uint16_t sz = 0;         // data bytes, at most 256
    uint8_t cm = CM_REA;     // 0 read, 0x80 write
    uint8_t sub = 0;         // sub-code
    uint8_t data[RDSZ] = {};
};

constexpr int kPoolSize = 2;
constexpr int kVersionRecordSize = 60;

struct LinkContext {
    LinkContext();
    ~LinkContext();
    LinkContext(const LinkContext&) = delete;
    LinkContext& operator=(const LinkContext&) = delete;

    IISerial* ser = nullptr;   // the open packet port; null before the first openPort
    int linkState = 0;         // 0 answered or opened, 1 open failed, 2 no version answer
    int tm_mul = 80;           // ms per time-out unit
    PktHead pkh;

    ReqPacket* hRqQ = nullptr;  // queue head
    ReqPacket* rqTail = nullptr;
    ReqPacket* freeList = nullptr;
    ReqPacket* spare = nullptr;
    std::unique_ptr<ReqPacket> blocks[kPoolSize];
    int poolCount = 0;
    uint16_t pktFlags = 0;     // the select-type-first word handed out by getPktFlags
    // Where a data frame goes that arrives while the head request is a write.
    uint8_t scratch[RDSZ] = {};

    uint8_t g_versionRecord[kVersionRecordSize] = {};
    uint8_t g_versionKnown = 0;
    uint16_t serialNo = 0;
    uint8_t programmerId[6] = {};
    int g_programmerModel = 1;
    uint16_t selOptionWord = 0;
    int no_par = 0;            // 1: the parameters changed since they were last sent
    int monitorUploads = 0;    // monitors sent completely: each restarts the programmer

    // The COM list is enumerated once per run.
    bool comListBuilt = false;
    std::vector<std::string> comPorts;

    // The USB device lists, shared by every CUsb.
    std::vector<std::string> usbPaths;
    std::vector<std::string> usbNames;
    std::vector<uint8_t> usbBusy;
    std::unique_ptr<IUsbBackend> usbBackend;  // made on first use
    std::string usbIdsSetting;                // the "usbIds" setting

    std::unique_ptr<CCCom> com;
    std::unique_ptr<CCUsb> usb;
};

// Never destroyed: a port still open at exit is closed by the system, not by
// a static destructor that would run after the objects it needs are gone.
extern LinkContext& g_link;

// Closes the ports, frees the pool and puts every field back to its start
// value (tests).
void resetLinkContext();

// Installs the link's common hooks: abortExchange (= Abort), openPortName and
// versionKnown.
void installLinkHooks();

// The USB backend: the one installed, else the one the environment selects.
IUsbBackend& usbBackend();
// Installs a backend (tests); nullptr goes back to the environment's choice.
void setUsbBackend(std::unique_ptr<IUsbBackend> backend);
// The "usbIds" setting, read by start-up; takes effect at the next backend choice.
void setUsbIdsSetting(const std::string& text);
