/*
 * Puts the global device state into the shape of one simulated device, so that engine tests can
 * run without a device database. selectProfile looks up the profile, fills the device context,
 * builds the two description blocks byte by byte for the ids that need them, and then allocates
 * the buffers that suit the class. The small helpers above it append little-endian numbers, text
 * and records to a byte vector. All of this is shared state, and a later call replaces it.
 */
#include "tests/engine/device_profiles.h"

#include <cstring>
#include <vector>

#include "buffers/device_blocks.h"
#include "buffers/device_context.h"
#include "buffers/plm_table.h"
#include "devdb/config_desc.h"
#include "engine/selections.h"
#include "link/device_fields.h"
#include "tests/progsim/profile.h"

namespace enginetest {

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first and grows the buffer with zeros if needed. Because of that growth,
// writing at the current size appends, which is how add16 works.
void put16(Bytes& b, size_t at, uint16_t v)
{
    if (b.size() < at + 2)
        b.resize(at + 2, 0);
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(Bytes& b, size_t at, uint32_t v)
{
    put16(b, at, static_cast<uint16_t>(v));
    put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

void add16(Bytes& b, uint16_t v) { put16(b, b.size(), v); }

void addSegment(Bytes& b, uint16_t first, uint8_t a, uint8_t bb, uint8_t c, uint8_t d)
{
    add16(b, first);
    b.insert(b.end(), {a, bb, c, d});
}

void addText(Bytes& b, const std::string& s)
{
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}

// The texts carry no count, so a reader has to find the end of an entry from the data itself.
void addEntry(Bytes& b, const std::string& name, uint32_t mask, uint8_t flags, const std::vector<std::string>& texts)
{
    addText(b, name);
    put32(b, b.size(), mask);
    b.push_back(flags);
    for (const std::string& t : texts)
        addText(b, t);
}

// resou of a PLD: L1 + layout, L2 + security, L3 + layout, L4 + security, F0.
Bytes pldResou(const Bytes& layout, const Bytes& security, const Bytes& layout2 = {}, const Bytes& security2 = {},
               uint16_t f0 = 0)
{
    // A part left empty still writes its zero length, so the later parts keep their order. Eleven
    // layout bytes and nothing else give 2 + 11 + 3 * 2 + 2 = 21 bytes. Each part must be short
    // enough for a 16-bit length.
    Bytes r;
    for (const Bytes* part : {&layout, &security, &layout2, &security2}) {
        add16(r, static_cast<uint16_t>(part->size()));
        r.insert(r.end(), part->begin(), part->end());
    }
    add16(r, f0);
    return r;
}

Bytes pldResod(uint16_t fuses, uint8_t pins, uint8_t perHalfRow, uint8_t shift, uint8_t mapFlags)
{
    Bytes r(24, 0);
    put16(r, 10, fuses);
    r[14] = pins;
    r[15] = perHalfRow;
    r[16] = shift;
    r[17] = mapFlags;
    return r;
}

// Each record is a 16-bit word and five bytes, and an all-zero record closes the list.
Bytes securityTable()
{
    Bytes s;
    add16(s, 0x400);
    s.insert(s.end(), {2, 0xAA, 0x55, 0, 0});
    add16(s, 0x401);
    s.insert(s.end(), {1, 0x0F, 0, 0, 0});
    add16(s, 0);
    s.insert(s.end(), {0, 0, 0, 0, 0});
    return s;
}

// Holds the device name for as long as devName points into it. Assigning a new name can invalidate
// the old pointer, so devName is set again straight afterwards.
std::string g_name;

} // namespace

// Returns null for an unknown id before anything is changed, so the previously selected device
// stays in force.
const progsim::Profile* selectProfile(const std::string& id)
{
    const progsim::Profile* p = progsim::findBuiltinProfile(id);
    if (!p)
        return nullptr;
    DeviceContext& d = devCtx();
    DeviceBlocks& blocks = deviceBlocks();
    blocks.resod.clear();
    blocks.resou.clear();
    g_name = p->device;
    d.devName = g_name.c_str();
    d.devSize = p->size;
    d.devClass = static_cast<uint32_t>(p->devClass);
    d.mainStart = p->devClass == 2 ? 0x2000 : 0;
    d.blankByte = p->blank;
    d.dataWidth = static_cast<uint8_t>(p->width);
    d.dataMask = dataMaskForWidth(static_cast<unsigned>(p->width));
    d.viewMode = p->width >= 9 ? 5 : 1;
    // This assignment must come before the id branches below, which only add bits to inio.
    d.inio = static_cast<uint8_t>(p->descFlags | (p->blank == 0xFF ? 0x80 : 0));
    d.isBootloader = false;
    d.hasConfig = 0;
    d.isPalDevice = 0;
    // Packs three fields into one word: the erase kind keeps bits 5 to 7, the secret bits take
    // bits 0 and 1, and the protect kind moves to bits 9 and 10. A protect kind of 2 becomes
    // 0x400.
    d.optionWord = (p->eraseKind & 0xE0) | (p->secretBits & 3) | ((p->protectKind & 3) << 9);
    d.encUnits = p->encUnits;
    d.eeprSz = p->eeSize;
    d.eeBase = p->eeBase;
    d.oddBytesZero = 0;
    d.bootAddr = p->bootAddr;
    d.cfgSize = d.cfgSize2 = 0;
    d.cfgBuf.clear();
    d.fuseCount = 0;
    d.testVectorCount = 0;

    if (id == "pic6") {
        d.hasConfig = 1;
        d.inio |= 0x08;
        d.cfgFileAddr = 0x400E;
        blocks.resod.assign(24, 0);
        put32(blocks.resod, 6, 0x3FFF);
        Bytes& r = blocks.resou;
        addEntry(r, "Oscillator", 0x0003, 0, {"LP", "XT", "HS", "RC"});
        addEntry(r, "Watchdog", 0x0004, 1, {"Off", "On"});
        // This mask does not fit the plain pattern of the two above: the top bit, 13 in the upper
        // half and 1 in the lower half combine to 0x800D0001.
        addEntry(r, "Code protect", 0x80000000u | (13u << 16) | 1u, 0, {"On", "Off"});
        // The stored length already counts the closing zero byte, which is appended on the next
        // line.
        put16(blocks.resod, 4, static_cast<uint16_t>(r.size() + 1));
        r.push_back(0);
    } else if (id == "flash-sect") {
        blocks.resod.assign(24, 0);
        blocks.resou = {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0};
    } else if (id == "pld-seg") {
        Bytes layout;
        addSegment(layout, 0, 0, 0, 7, 0x00);
        addSegment(layout, 512, 0, 0, 7, 0x01);
        addSegment(layout, 1024, 64, 0, 3, 0x10);
        addSegment(layout, 1536, 0, 192, 223, 0xA0);
        addSegment(layout, 0xFFFF, 0, 0, 0, 0);
        blocks.resod = pldResod(2048, 20, 20, 3, 0);
        blocks.resou = pldResou(layout, securityTable());
    } else if (id == "pld-m3") {
        Bytes layout;
        addSegment(layout, 0, 0, 0, 0, 0);
        blocks.resod = pldResod(29424, 84, 44, 0, 3);
        blocks.resou = pldResou(layout, securityTable());
    } else if (id == "pal") {
        d.isPalDevice = 1;
        d.inio |= 0x20;
        Bytes rows = {0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        blocks.resod = pldResod(2048, 20, 16, 0, 0);
        blocks.resou = pldResou(rows, {});
    }

    // The old contents are dropped before reallocating, so bytes from the previous profile do not
    // carry over.
    d.mainFilled = 0;
    d.mainBuf.clear();
    d.reallocMainBuf();
    d.ensurePlmTable();
    // Class 8 keeps its fuses in the table and needs no map. Higher classes set the fuse count
    // before the map is allocated, and their view mode loses bit 2, so 5 becomes 1. For the rest
    // the map is freed and the count stays 0.
    if (d.devClass == 8) {
        plmInit();
        freeFuseMap();
    } else if (d.devClass > 8) {
        d.viewMode &= 3;
        d.fuseCount = static_cast<uint16_t>(p->fuseCount);
        allocFuseMap();
    } else {
        freeFuseMap();
    }
    if (d.hasConfig)
        allocConfigBuffer();
    resetSelections(d.optionWord & 0xE0);

    // The link layer has its own copy of size, class and name, which must agree with the device
    // context filled above.
    LinkDeviceFields& f = linkDeviceFields();
    f.moduleName = p->module;
    f.size = p->size;
    f.deviceClass = p->devClass;
    f.deviceName = p->device;
    return p;
}

} // namespace enginetest
