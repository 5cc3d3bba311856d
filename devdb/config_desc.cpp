/*
 * Turns a device's configuration description into a buffer of values and masks, and moves values
 * between that buffer and the editor's rows. parseConfigDescription is the base: allocConfigBuffer
 * sizes the buffer and sets its masks from the entries, and buildConfigRows makes one row per
 * entry and fills it from the values. storeConfigRows takes the way back through expandBits and
 * setField. The buffer and its sizes live in devCtx(), so the accessors work only after
 * allocation; g_state holds just the pre-set mask and the editor's copy.
 */
#include "devdb/config_desc.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <new>

#include "buffers/buffer_hooks.h"
#include "buffers/device_blocks.h"
#include "buffers/device_context.h"
#include "common/lang.h"
#include "common/trace_log.h"
#include "platform/codepage.h"

namespace {

constexpr uint32_t kPacked = 0x80000000u;

struct ConfigDescState {
    uint32_t presetMask = 0;
    std::vector<uint8_t> copy;
    bool hasCopy = false;
};

ConfigDescState g_state;

bool isPacked(uint32_t mask) { return (mask & kPacked) != 0; }
uint32_t packedFirstBit(uint32_t mask) { return (mask >> 16) & 0x7FFF; }

int highestBit(uint32_t v) { return v ? 31 - std::countl_zero(v) : 0; }

// Reading past the end, or from a missing buffer with size 0, gives 0xFF, so callers need no
// bounds test of their own.
uint8_t byteAt(const uint8_t* buffer, std::size_t size, std::size_t i) { return i < size ? buffer[i] : 0xFF; }

uint8_t* values() { return devCtx().cfgBuf.empty() ? nullptr : devCtx().cfgBuf.data(); }
// Limits access to the value bytes; the masks behind them in cfgBuf stay out of reach. It is 0
// whenever values() is null.
std::size_t valuesSize() { return std::min<std::size_t>(devCtx().cfgSize, devCtx().cfgBuf.size()); }

// The bytes a byte field covers inside a buffer of size bytes: [begin, end).
void byteRange(const ConfigEntry& e, std::size_t size, std::size_t& begin, std::size_t& end)
{
    begin = end = 0;
    // A first byte of 0 is no valid 1-based position, and subtracting 1 from it would wrap, so the
    // range stays empty.
    if (e.firstByte == 0 || e.count == 0)
        return;
    // Both ends are clipped to size, so the result can go straight to std::fill. First byte 3 and
    // count 4 give [2, 6), or [2, 5) in a buffer of 5 bytes.
    begin = std::min<std::size_t>(e.firstByte - 1, size);
    end = std::min<std::size_t>(static_cast<std::size_t>(e.firstByte - 1) + e.count, size);
}

uint32_t entryReach(const ConfigEntry& e)
{
    // The number of buffer bytes needed to hold the field: first byte 3 and count 4 reach 6 bytes.
    if (e.byteField)
        return e.firstByte == 0 || e.count == 0 ? 0 : e.firstByte + e.count - 1;
    return fieldBytes(e.mask);
}

// One NUL-terminated string from pos; false when it runs past the end.
bool readText(const uint8_t* data, std::size_t size, std::size_t& pos, std::string& out)
{
    std::size_t end = pos;
    while (end < size && data[end] != 0)
        ++end;
    if (end >= size)
        return false;
    // pos moves past the NUL only on success; on failure it still points at the start of the
    // unfinished text.
    out.assign(reinterpret_cast<const char*>(data + pos), end - pos);
    pos = end + 1;
    return true;
}

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
unsigned hexValue(char c)
{
    // The character must already have passed isHex. The OR with 0x20 folds capitals to small
    // letters, so 'B' and 'b' both give 11.
    return c <= '9' ? static_cast<unsigned>(c - '0') : static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

// A pair read the way "%2x" reads it: leading blanks skipped, one or two digits.
bool pairValue(char a, char b, unsigned& v)
{
    if (isHex(a)) {
        // A digit followed by something else counts alone, so "7" and a blank read as 7 and not as
        // 0x70.
        v = isHex(b) ? hexValue(a) * 16 + hexValue(b) : hexValue(a);
        return true;
    }
    if ((a == ' ' || a == '\t') && isHex(b)) {
        v = hexValue(b);
        return true;
    }
    return false;
}

} // namespace

std::vector<ConfigEntry> parseConfigDescription(const uint8_t* data, std::size_t size)
{
    std::vector<ConfigEntry> entries;
    std::size_t pos = 0;
    while (data && pos < size) {
        ConfigEntry e;
        if (!readText(data, size, pos, e.name)) {
            g_traceLog.printf("config description: name runs past the block at %zu\n", pos);
            break;
        }
        if (e.name.empty())
            break;
        // Four mask bytes and the flag byte must lie inside the block before they are read.
        if (pos + 5 > size) {
            g_traceLog.printf("config description: entry \"%s\" runs past the block\n", e.name.c_str());
            break;
        }
        e.mask = static_cast<uint32_t>(data[pos]) | static_cast<uint32_t>(data[pos + 1]) << 8 |
                 static_cast<uint32_t>(data[pos + 2]) << 16 | static_cast<uint32_t>(data[pos + 3]) << 24;
        e.flags = data[pos + 4];
        pos += 5;
        // For a packed field the upper half is a bit position, so only the low 16 bits count
        // towards the number of texts.
        const int n = std::popcount(isPacked(e.mask) ? e.mask & 0xFFFF : e.mask);
        // 64 bits wide, because a plain mask can have all 32 bits set. A large number does not run
        // away: every text takes at least its NUL, so the loop ends with the block at the latest.
        const uint64_t texts = uint64_t{1} << n;
        bool complete = true;
        for (uint64_t i = 0; i < texts; ++i) {
            std::string t;
            if (!readText(data, size, pos, t)) {
                complete = false;
                break;
            }
            e.texts.push_back(std::move(t));
        }
        // An incomplete entry is dropped whole; the entries before it are kept.
        if (!complete) {
            g_traceLog.printf("config description: entry \"%s\" runs past the block\n", e.name.c_str());
            break;
        }
        // There is at least one text, since even an empty mask gives 2^0 = 1.
        const std::string& first = e.texts.front();
        if (!first.empty() && first[0] == 1) {
            e.byteField = true;
            // A zero byte would have ended the text, so a missing position or count becomes 0 and
            // the field then covers nothing.
            e.firstByte = first.size() > 1 ? static_cast<uint8_t>(first[1]) : 0;
            e.count = first.size() > 2 ? static_cast<uint8_t>(first[2]) : 0;
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<ConfigEntry> parseConfigDescription()
{
    const std::vector<uint8_t>& r = deviceBlocks().resou;
    return parseConfigDescription(r.data(), r.size());
}

bool entryApplies(const ConfigEntry& entry)
{
    // The upper half of a packed mask is a position and not a set of bits, so it cannot be
    // compared with the device's configuration bits. Byte fields are judged by their mask like
    // plain ones.
    return isPacked(entry.mask) || (entry.mask & resodU32(6)) != 0;
}

uint32_t getField(const uint8_t* buffer, std::size_t size, uint32_t mask)
{
    if (!isPacked(mask)) {
        uint32_t word = 0;
        for (std::size_t i = 0; i < 4; ++i)
            word |= static_cast<uint32_t>(byteAt(buffer, size, i)) << (8 * i);
        return word & mask;
    }
    const uint32_t first = packedFirstBit(mask);
    const std::size_t byte = first / 8;
    uint32_t raw = 0;
    // Four bytes are enough: a shift of at most 7 plus 16 bits of width spans 23 bits.
    for (std::size_t i = 0; i < 4; ++i)
        raw |= static_cast<uint32_t>(byteAt(buffer, size, byte + i)) << (8 * i);
    // The value comes back in the low half with the mask's upper half kept. Mask 0x800A0003 means
    // first bit 10, so byte 1 shifted by 2; with 0x08 in that byte the result is 0x800A0002.
    return (mask & 0xFFFF0000u) | ((raw >> (first % 8)) & (mask & 0xFFFF));
}

void setField(uint8_t* buffer, std::size_t size, uint32_t value, uint32_t mask)
{
    if (!buffer)
        return;
    uint64_t wideMask;
    uint64_t wideValue;
    std::size_t byte = 0;
    if (!isPacked(mask)) {
        wideMask = mask;
        wideValue = value & mask;
    } else {
        const uint32_t first = packedFirstBit(mask);
        const uint32_t width = mask & 0xFFFF;
        byte = first / 8;
        // Mask and value are moved to the field's place in the same way. For mask 0x800A0003 and
        // value 2 they become 0x0C and 0x08, applied to byte 1.
        wideMask = static_cast<uint64_t>(width) << (first % 8);
        wideValue = static_cast<uint64_t>(value & width) << (first % 8);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        // Only bits under the mask change, so neighbouring fields in the same byte survive; bytes
        // the field does not touch are not written.
        const uint8_t m = static_cast<uint8_t>(wideMask >> (8 * i));
        if (m == 0 || byte + i >= size)
            continue;
        uint8_t& b = buffer[byte + i];
        b = static_cast<uint8_t>((b & ~m) | (static_cast<uint8_t>(wideValue >> (8 * i)) & m));
    }
}

uint32_t getField(uint32_t mask) { return getField(values(), valuesSize(), mask); }
void setField(uint32_t value, uint32_t mask) { setField(values(), valuesSize(), value, mask); }

uint32_t compressBits(uint32_t value, uint32_t mask)
{
    // Drops the packed flag and position that getField leaves in the upper half, which would
    // otherwise count as value bits.
    if (isPacked(mask)) {
        value &= 0xFFFF;
        mask &= 0xFFFF;
    }
    uint32_t out = 0;
    int k = 0;
    for (int b = 0; b < 32; ++b) {
        if (!((mask >> b) & 1))
            continue;
        // Gathers the masked bits into a value number, lowest first. Mask 0x29 has bits 0, 3 and
        // 5, so value 0x21 gives binary 101, that is 5.
        if ((value >> b) & 1)
            out |= 1u << k;
        ++k;
    }
    return out;
}

uint32_t expandBits(uint32_t index, uint32_t mask)
{
    if (isPacked(mask))
        mask &= 0xFFFF;
    uint32_t out = 0;
    int k = 0;
    for (int b = 0; b < 32; ++b) {
        if (!((mask >> b) & 1))
            continue;
        // The reverse of compressBits: index 5 under mask 0x29 gives 0x21 again. For a packed mask
        // the result lies in the low 16 bits, as setField expects it.
        if (k < 32 && ((index >> k) & 1))
            out |= 1u << b;
        ++k;
    }
    return out;
}

uint32_t fieldBytes(uint32_t mask)
{
    // The highest bit used decides the size. Mask 0x800A0003 ends at bit 10 + 1 = 11, so 11 / 8 +
    // 1 = 2 bytes.
    const uint32_t highest = isPacked(mask) ? packedFirstBit(mask) + static_cast<uint32_t>(highestBit(mask & 0xFFFF))
                                            : static_cast<uint32_t>(highestBit(mask));
    return highest / 8 + 1;
}

int allocConfigBuffer()
{
    DeviceContext& d = devCtx();
    if (!d.hasConfig)
        return 0;
    const bool deviceCode = (d.inio & 4) != 0;
    std::vector<ConfigEntry> entries;
    if (deviceCode) {
        d.cfgSize = 2;
        d.cfgSize2 = 0;
    } else {
        entries = parseConfigDescription();
        if (entries.empty())
            return 0;
        // Both sizes start at 1 and grow to the farthest reach of the entries that apply; the
        // second looks only at those with flag bit 0.
        uint32_t size = 1, size2 = 1;
        for (const ConfigEntry& e : entries) {
            if (!entryApplies(e))
                continue;
            size = std::max(size, entryReach(e));
            if (e.flags & 1)
                size2 = std::max(size2, entryReach(e));
        }
        d.cfgSize = static_cast<uint16_t>(std::min<uint32_t>(size, 0xFFFF));
        d.cfgSize2 = static_cast<uint16_t>(std::min<uint32_t>(size2, 0xFFFF));
    }
    try {
        d.allocCfgBuf();
    } catch (const std::bad_alloc&) {
        // Leaves a consistent empty state: values() becomes null and the accessors then read 0xFF
        // and write nothing.
        d.cfgBuf.clear();
        d.cfgSize = d.cfgSize2 = 0;
        return -1;
    }
    // The masks follow the values directly, so their addresses depend on the sizes set above and
    // must be taken after the allocation.
    uint8_t* mask1 = d.cfgBuf.data() + d.cfgSize;
    if (deviceCode) {
        // The "Device Code" row's field mask, so compare and data fit see the code.
        mask1[0] = 0x07;
        return 0;
    }
    uint8_t* mask2 = mask1 + d.cfgSize;
    for (const ConfigEntry& e : entries) {
        if (!entryApplies(e))
            continue;
        const bool preset = (e.flags & 1) != 0;
        if (!e.byteField) {
            // Passing the mask as its own value sets every bit of the field, for plain and packed
            // masks alike.
            setField(mask1, d.cfgSize, e.mask, e.mask);
            if (preset)
                setField(mask2, d.cfgSize2, e.mask, e.mask);
            continue;
        }
        std::size_t begin, end;
        byteRange(e, d.cfgSize, begin, end);
        std::fill(mask1 + begin, mask1 + end, 0xFF);
        if (preset) {
            byteRange(e, d.cfgSize2, begin, end);
            std::fill(mask2 + begin, mask2 + end, 0xFF);
        }
    }
    return 0;
}

int buildConfigRows(ConfigRowModel& model)
{
    model.entries = parseConfigDescription();
    model.presetMask = computePresetMask(model.entries);
    // Kept for getPresetMask, which therefore answers for the device whose rows were built last.
    g_state.presetMask = model.presetMask;
    model.rows.clear();
    if (model.entries.empty())
        return -1;
    for (const ConfigEntry& e : model.entries) {
        ConfigRow row;
        row.name = cp1251ToUtf8(e.name);
        row.mask = e.mask;
        row.kind = e.byteField ? ConfigRowKind::Edit : ConfigRowKind::Choice;
        row.firstByte = e.firstByte;
        row.count = e.count;
        if (!e.byteField)
            for (std::size_t i = 0; i < e.texts.size(); ++i)
                if (!e.texts[i].empty())
                    row.choices.push_back({cp1251ToUtf8(e.texts[i]), static_cast<uint32_t>(i)});
        model.rows.push_back(std::move(row));
    }
    for (std::size_t k = 0; k < model.rows.size(); ++k) {
        // Rows and entries run in parallel, so index k means the same field in both.
        model.rows[k].enabled = entryApplies(model.entries[k]);
        setRowFromBuffer(model, k);
    }
    return 0;
}

void setRowFromBuffer(ConfigRowModel& model, std::size_t k)
{
    if (k >= model.rows.size())
        return;
    ConfigRow& row = model.rows[k];
    const uint8_t* v = values();
    const std::size_t size = valuesSize();
    if (row.kind == ConfigRowKind::Edit) {
        row.text.clear();
        if (row.firstByte == 0)
            return;
        char hex[3];
        // The highest byte comes first, so the text reads as one number: the bytes 12 34 in the
        // buffer show as "3412".
        for (uint32_t i = row.count; i-- > 0;) {
            std::snprintf(hex, sizeof hex, "%02X", byteAt(v, size, row.firstByte - 1 + static_cast<std::size_t>(i)));
            row.text += hex;
        }
        return;
    }
    const uint32_t wb = compressBits(getField(v, size, row.mask), row.mask);
    g_traceLog.printf("SetAtmB wb=%x  rsm[xl].msk=%08x\n", wb, row.mask);
    row.value = wb;
}

void storeConfigRows(const ConfigRowModel& model)
{
    uint8_t* v = values();
    const std::size_t size = valuesSize();
    if (!v)
        return;
    for (const ConfigRow& row : model.rows) {
        if (row.kind == ConfigRowKind::Choice) {
            setField(v, size, expandBits(row.value, row.mask), row.mask);
            continue;
        }
        // A field without a position or one that starts behind the values has no place to go. The
        // test for 0 must come first, as the subtraction would wrap.
        if (row.firstByte == 0 || row.firstByte - 1u >= size)
            continue;
        const std::size_t begin = row.firstByte - 1u;
        const std::size_t count = std::min<std::size_t>(row.count, size - begin);
        // Cleared first, so a text shorter than the field leaves zeros in its upper bytes and not
        // old values.
        std::fill(v + begin, v + begin + count, 0);
        parseHexBytes(row.text, v + begin, count);
    }
}

void buildDeviceCodeRows(ConfigRowModel& model)
{
    model.rows.clear();
    model.entries.clear();
    model.presetMask = 0;
    ConfigRow row;
    row.name = translate("Device Code");
    row.kind = ConfigRowKind::Choice;
    row.mask = 7;
    // The mask covers bits 0 to 2 without a gap, so the value number equals the code and
    // storeConfigRows can write this row like any other.
    for (uint32_t i = 0; i < 8; ++i)
        row.choices.push_back({std::string(1, static_cast<char>('0' + i)), i});
    const uint8_t* v = values();
    const std::size_t size = valuesSize();
    // Without a buffer both bytes read as 0xFF and the row shows 7.
    row.value = (byteAt(v, size, 0) | byteAt(v, size, 1) << 8) & 7u;
    model.rows.push_back(std::move(row));
}

void parseHexBytes(const std::string& text, uint8_t* destination, std::size_t count)
{
    if (!destination)
        return;
    std::size_t i = text.size();
    std::size_t out = 0;
    while (i > 0 && out < count) {
        unsigned v;
        if (i >= 2) {
            // Works from the end of the text, so "3412" gives 0x12, then 0x34. A pair that is not
            // a number writes nothing and uses up no destination byte.
            i -= 2;
            if (pairValue(text[i], text[i + 1], v))
                destination[out++] = static_cast<uint8_t>(v);
        } else {
            // An odd length leaves one digit at the front: "123" gives 0x23, then 0x01.
            i = 0;
            if (isHex(text[0]))
                destination[out++] = static_cast<uint8_t>(hexValue(text[0]));
        }
    }
}

std::string configHexText()
{
    std::string out;
    const uint8_t* v = values();
    char hex[3];
    // Runs from the lowest byte up, the opposite of the order in the editor's byte fields.
    for (std::size_t i = 0; i < valuesSize(); ++i) {
        std::snprintf(hex, sizeof hex, "%02X", v[i]);
        out += hex;
    }
    return out;
}

uint32_t getPresetMask() { return g_state.presetMask; }

uint32_t computePresetMask(const std::vector<ConfigEntry>& entries)
{
    uint32_t mask = 0;
    for (const ConfigEntry& e : entries)
        if (e.flags & 1)
            mask |= e.mask;
    return mask;
}

std::vector<uint8_t> presetBytes()
{
    const std::size_t size = devCtx().cfgSize2;
    // Worked out in a fresh vector, so the mask inside the configuration buffer is neither read
    // nor changed.
    std::vector<uint8_t> bytes(size, 0);
    for (const ConfigEntry& e : parseConfigDescription()) {
        if (!(e.flags & 1) || !entryApplies(e))
            continue;
        if (!e.byteField) {
            setField(bytes.data(), size, e.mask, e.mask);
            continue;
        }
        std::size_t begin, end;
        byteRange(e, size, begin, end);
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(begin), bytes.begin() + static_cast<std::ptrdiff_t>(end), 0xFF);
    }
    return bytes;
}

void saveConfigCopy()
{
    g_state.copy = devCtx().cfgBuf;
    g_state.hasCopy = true;
}

void restoreConfigCopy()
{
    // The sizes must match, so a copy taken from a buffer of another size is not put back. The
    // copy serves once: after this call a new save is needed.
    if (g_state.hasCopy && g_state.copy.size() == devCtx().cfgBuf.size())
        devCtx().cfgBuf = g_state.copy;
    g_state.hasCopy = false;
}

// Also discards a saved copy, so a later restore changes nothing.
void resetConfigDescState() { g_state = ConfigDescState{}; }

void installConfigDescHooks() { bufferHooks().allocConfigBuffer = allocConfigBuffer; }
