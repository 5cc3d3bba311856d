/*
 * Moves device memory between the buffers of devCtx() and disk files, either as raw binary or as
 * address-carrying records. blockFileIo is the common path: it opens the file, then loads through
 * BlFileR or saves through writeBinary or writeRecords. Ranges are half open and checked before a
 * buffer is touched. Main memory, second memory and configuration are separate areas, picked by
 * memType, and device class 6 has its own file addresses for the configuration and for the tail of
 * the main image. The load and save sides must agree on these addresses, or a saved file would not
 * load back into the same places.
 */
#include "buffers/block_file.h"

#include <algorithm>
#include <vector>

#include "buffers/buffer_hooks.h"
#include "buffers/checksums.h"
#include "buffers/device_context.h"
#include "buffers/hex_records.h"
#include "common/atomic_file.h"
#include "common/file_helpers.h"
#include "common/messages.h"
#include "common/settings_vars.h"
#include "common/trace_log.h"

namespace {

constexpr std::size_t kLineBuffer = 4096;

bool isMainType(uint32_t memType) { return memType == FILE_MEM_ALL || memType == FILE_MEM_MAIN_CFG; }

// The reader's range check: error tones and false when outside the device.
bool readRangeOk(uint32_t memType, uint32_t from, uint32_t to)
{
    // The subtractions are unsigned, so an address below eeBase wraps to a huge value and fails
    // the same comparison as one past the end. With eeBase 0x2000, from 0x1FF0 becomes 0xFFFFFFF0.
    // The end is exclusive, so to may equal the size.
    const DeviceContext& d = devCtx();
    const uint32_t size = d.mainSize();
    const uint32_t space = std::min(d.eeprSz, kSecondMemSpace);
    bool bad = memType != FILE_MEM_SECOND ? (from >= size || to > size)
                                          : (from - d.eeBase >= space || to - d.eeBase > space);
    if (bad)
        ErrorBeep();
    return !bad;
}

// The writers' range check, the reader's rule for the main image; a
// second-memory range must lie in the second-memory view.
bool writeRangeOk(uint32_t memType, uint32_t from, uint32_t to)
{
    DeviceContext& d = devCtx();
    bool bad;
    if (memType != FILE_MEM_SECOND) {
        bad = from >= d.mainSize() || to > d.mainSize();
    } else {
        uint32_t size = std::min(d.eepromExch.size(), kSecondMemSpace);
        // Here from may equal size, which lets an empty range through, and a reversed range is
        // refused outright.
        bad = from - d.eeBase > size || to - d.eeBase > size || from > to;
    }
    if (bad)
        ErrorBeep();
    return !bad;
}

// The configuration bytes that may be used: cfgSize, never past the buffer.
uint32_t cfgDataSize()
{
    const DeviceContext& d = devCtx();
    return static_cast<uint32_t>(std::min<std::size_t>(d.cfgSize, d.cfgBuf.size()));
}

// A reversed range counts as empty; a plain unsigned subtraction would wrap to a length near 4 GB.
uint32_t spanOf(uint32_t from, uint32_t to) { return to > from ? to - from : 0; }

void fillSecond(uint32_t from, uint32_t to, uint8_t value)
{
    // from and to are positions in secondMem, so callers subtract eeBase first. The end is clipped
    // to the second-memory space.
    DeviceContext& d = devCtx();
    to = std::min(to, kSecondMemSpace);
    if (from < to)
        std::fill(d.secondMem.begin() + from, d.secondMem.begin() + to, value);
}

int64_t fileLength(FILE* fp)
{
    // Leaves the file position at the end, so a reader has to seek afterwards, as readAt does.
    if (fseeko(fp, 0, SEEK_END) != 0)
        return -1;
    return ftello(fp);
}

// Reads count bytes at file position pos; false on a short read.
bool readAt(FILE* fp, int64_t pos, uint8_t* dst, std::size_t count)
{
    if (count == 0)
        return true;
    if (fseeko(fp, pos, SEEK_SET) != 0)
        return false;
    return std::fread(dst, 1, count, fp) == count;
}

int loadBinary(uint32_t memType, uint32_t from, uint32_t to, uint32_t offset, FILE* fp, MemAreas& found)
{
    DeviceContext& d = devCtx();
    int64_t length = fileLength(fp);
    // An offset at or past the end leaves nothing to read and is an error, which also covers an
    // empty file.
    if (length < 0 || static_cast<int64_t>(offset) >= length)
        return fileError(3);
    const int64_t available = length - offset;

    // The smallest of the three limits wins: with 100 bytes left in the file, a 32768-byte device
    // and a range of 4096, 100 bytes are read. A short file is thus accepted, and the rest of the
    // buffer keeps what it held.
    uint64_t n = std::min<uint64_t>({static_cast<uint64_t>(available), d.devSize, spanOf(from, to)});
    uint8_t* dst = memType != FILE_MEM_SECOND ? d.mainBuf.data() + from : d.secondMem.data() + (from - d.eeBase);
    if (!readAt(fp, offset, dst, n))
        return fileError(3);
    if (memType != FILE_MEM_SECOND)
        found.isMain = true;
    else
        found.isEeprom = true;

    if (memType == FILE_MEM_SECOND || !(d.devClass == 6 || d.hasConfig))
        return 0;

    // The file goes on with the second memory, then the configuration.
    const bool eepromTaken = isEepromArea(memType);
    // This part starts at devSize behind offset, whatever from and to were, so it is present only
    // when the file is longer than the full main image. With SettingsFromFile set, a failed read
    // here leaves the area unmarked and does not stop the load.
    if (eepromTaken && d.eeprSz && available > static_cast<int64_t>(d.devSize)) {
        uint64_t k = std::min<uint64_t>(std::min(d.eeprSz, kSecondMemSpace), available - d.devSize);
        if (readAt(fp, static_cast<int64_t>(offset) + d.devSize, d.secondMem.data(), k))
            found.isEeprom = true;
        else if (!SettingsFromFile)
            return fileError(3);
    }
    uint32_t cfgBytes = cfgDataSize();
    if (isConfigArea(memType) && d.cfgSize) {
        // The configuration follows the second memory if that is loaded too, else the main image
        // directly. With devSize 0x2000 and 64 bytes of second memory it starts at 0x2040, or at
        // 0x2000 without them.
        int64_t start = static_cast<int64_t>(d.devSize) + (eepromTaken ? std::min(d.eeprSz, kSecondMemSpace) : 0);
        if (available > start) {
            uint64_t k = std::min<uint64_t>(cfgBytes, available - start);
            if (readAt(fp, offset + start, d.cfgBuf.data(), k))
                found.isConfig = true;
            else if (!SettingsFromFile)
                return fileError(3);
        }
    }
    return 0;
}

int loadRecords(uint32_t memType, uint32_t from, uint32_t to, uint32_t offset, FILE* fp, uint8_t* lineBuf,
                MemAreas& found)
{
    DeviceContext& d = devCtx();
    ptrlist<SBuffDescr> regions;
    if (isMainType(memType) && isConfigArea(memType)) {
        uint32_t cfgRoom = static_cast<uint32_t>(
            std::min<std::size_t>(d.cfgBuf.size(), (static_cast<std::size_t>(d.cfgSize) + d.cfgSize2) * 2));
        // Class 6 has a separate file address for the configuration; other devices have it right
        // behind the main image, at devSize. writeRecords uses the same two addresses.
        if (d.devClass == 6)
            regions.push_back(new SBuffDescr(REGION_CONFIG, d.cfgFileAddr, 0, d.cfgSize, 0, d.cfgBuf.data(), cfgRoom));
        else if (d.hasConfig)
            regions.push_back(new SBuffDescr(REGION_CONFIG, d.devSize, 0, d.cfgSize, 0, d.cfgBuf.data(), cfgRoom));
    }
    g_traceLog.printf("eeprSz=%d\n", static_cast<int>(d.eeprSz));
    if (d.eeprSz) {
        if (memType == FILE_MEM_SECOND) {
            regions.push_back(
                new SBuffDescr(REGION_SECOND, offset, from, to, d.eeBase, d.secondMem.data(), kSecondMemSize));
        } else if (isEepromArea(memType)) {
            g_traceLog.printf("isEepromWr \n");
            regions.push_back(new SBuffDescr(REGION_SECOND, d.eeBase, 0, std::min(d.eeprSz, kSecondMemSpace), 0,
                                             d.secondMem.data(), kSecondMemSize));
        }
    }
    if (memType != FILE_MEM_SECOND) {
        regions.push_back(new SBuffDescr(REGION_MAIN, offset, from, to, 0, d.mainBuf.data(), d.mainSize()));
        // Only class 6 places the image tail apart; elsewhere bootAddr is 0
        // and such a region would copy the file's first bytes over the tail.
        if (d.devClass == 6) {
            // Rounds down to whole 16-byte rows: a devSize of 1030 gives 1024, and the last 6
            // bytes are looked for at bootAddr.
            uint32_t rows = d.devSize & ~15u;
            regions.push_back(
                new SBuffDescr(REGION_TAIL, d.bootAddr, rows, d.devSize, 0, d.mainBuf.data(), d.mainSize()));
        }
    }

    CDataSetter setter(&regions);
    beginRecordIo(fp);
    RecordParserState& st = d.parser;
    int result = 0;
    for (;;) {
        // Set again on each pass, because the record before may have changed the extended address.
        setter.offset = st.extAddr;
        int count = 0;
        int r = parseRecord(setter, lineBuf, count);
        // Tested before the record type, since a read error could otherwise pass for the end of
        // the input.
        if (std::ferror(fp)) {
            result = fileError(3);
            break;
        }
        if (r == REC_DATA)
            continue;
        // No record is a format error while input remains, but a normal finish once it has ended,
        // so a file without an end record still loads.
        if (r == REC_BAD_SUM || (r == REC_NONE && !recordInputEnded())) {
            traceRecordError();
            result = fileError(5);
            break;
        }
        // Both types carry the upper address, high byte first. Type 2 with bytes 10 00 gives
        // 0x1000 * 16 = 0x10000; type 4 with bytes 00 01 gives 1 << 16, the same address.
        if (r == 2 || r == 4) {
            uint32_t v = count >= 1 ? static_cast<uint32_t>(lineBuf[0]) << 8 : 0;
            if (count >= 2)
                v |= lineBuf[1];
            st.extAddr = (r == 2 && count == 2) ? v * 16 : v << 16;
            continue;
        }
        if (r == REC_END || r == REC_NONE)
            break;
    }
    // The flags come from regions that received data, and are set even when the loop stopped on an
    // error.
    for (const SBuffDescr* region : regions) {
        if (!region->written)
            continue;
        if (region->kind == REGION_MAIN)
            found.isMain = true;
        else if (region->kind == REGION_CONFIG)
            found.isConfig = true;
        else if (region->kind == REGION_SECOND)
            found.isEeprom = true;
    }
    return result;
}

bool allBlank(const uint8_t* p, uint32_t n, uint8_t blank)
{
    for (uint32_t i = 0; i < n; ++i)
        if (p[i] != blank)
            return false;
    return true;
}

// The second-memory part of a save: buffer start, length, file address.
struct SecondPart {
    uint32_t start = 0, length = 0, fileAddr = 0;
};

SecondPart secondPart(uint32_t memType, uint32_t from, uint32_t to, uint32_t offset)
{
    const DeviceContext& d = devCtx();
    // A second-memory save covers the given range and places it at offset; with eeBase 0x2100, the
    // range 0x2110 to 0x2120 starts at 0x10 and is 0x10 long. Within a wider save the whole second
    // memory goes to its own address, eeBase.
    if (memType == FILE_MEM_SECOND)
        return {from - d.eeBase, spanOf(from, to), offset};
    return {0, std::min(d.eeprSz, kSecondMemSpace), d.eeBase};
}

// S-record address bytes for a whole save: the narrowest that holds every
// file address the save writes.
int srecAddressBytes(uint32_t memType, uint32_t from, uint32_t to, uint32_t offset, bool eeprom, bool config)
{
    const DeviceContext& d = devCtx();
    // top is the highest address used, inclusive, hence the - 1 in each step below. It is 64 bits
    // wide so that the sums cannot wrap.
    uint64_t top = offset;  // the end record
    if (isMainType(memType)) {
        uint32_t rows = d.devClass == 6 ? d.devSize & ~15u : d.devSize;
        uint32_t mainEnd = std::min(to, rows);
        if (mainEnd > from)
            top = std::max<uint64_t>(top, static_cast<uint64_t>(offset) + (mainEnd - from) - 1);
        if (d.devClass == 6 && to > rows)
            top = std::max<uint64_t>(top, static_cast<uint64_t>(d.bootAddr) + (to - rows) - 1);
    }
    if (eeprom) {
        SecondPart p = secondPart(memType, from, to, offset);
        if (p.length)
            top = std::max<uint64_t>(top, static_cast<uint64_t>(p.fileAddr) + p.length - 1);
    }
    if (config && cfgDataSize()) {
        uint32_t at = d.devClass == 6 ? d.cfgFileAddr : d.devSize;
        top = std::max<uint64_t>(top, static_cast<uint64_t>(at) + cfgDataSize() - 1);
    }
    // A device of 64 KB or more gets at least three bytes even if the range is low. A 32 KB image
    // saved at offset 0xC000 ends at 0x13FFF and so needs three as well.
    if (d.devSize < 0x10000 && top <= 0xFFFF)
        return 2;
    return top <= 0xFFFFFF ? 3 : 4;
}

} // namespace

int BlFileR(uint32_t memType, int init, uint32_t from, uint32_t to, uint32_t offset, FILE* stream, uint32_t format)
{
    DeviceContext& d = devCtx();
    if (!readRangeOk(memType, from, to))
        return -1;
    std::vector<uint8_t> lineBuf(kLineBuffer);
    g_traceLog.printf("BlFileR() memType=%d flInit=%d", static_cast<int>(memType), init);

    // Clearing comes before parsing, so that places the file does not mention end up blank and not
    // with old data. The main image is cleared over the whole device, not just from..to, while
    // FILE_MEM_MAIN_CFG leaves the second memory alone.
    if (init) {
        if (d.devClass == 6 && memType != FILE_MEM_MAIN_CFG) {
            if (memType == FILE_MEM_SECOND)
                fillSecond(from - d.eeBase, to - d.eeBase, 0xFF);
            else
                fillSecond(0, d.eeprSz, 0xFF);
        }
        if (d.devClass == 6 && memType == FILE_MEM_ALL)
            std::fill(d.cfgBuf.begin(), d.cfgBuf.begin() + cfgDataSize(), 0xFF);
        if (memType != FILE_MEM_SECOND)
            bfill(d.mainStart, d.devSize, d.blankByte, 0);
    }

    bool binary = format == FMT_BINARY;
    // One trial record decides the format: if it does not parse, the file is taken as binary. A
    // record file is rewound so that its first record is read again; loadBinary seeks for itself
    // and needs no rewind.
    if (format == FMT_AUTO) {
        beginRecordIo(stream);
        CSetter probe;
        int count = 0;
        int r = parseRecord(probe, lineBuf.data(), count);
        if (r == REC_BAD_SUM || r == REC_NONE)
            binary = true;
        else
            std::rewind(stream);
    }

    MemAreas found{false, false, false};
    int result = binary ? loadBinary(memType, from, to, offset, stream, found)
                        : loadRecords(memType, from, to, offset, stream, lineBuf.data(), found);

    // The areas are reported whatever the result, so a load that failed halfway still passes on
    // what it found.
    if (SettingsFromFile && bufferHooks().hasMainWindow())
        bufferHooks().setFoundAreas(found);
    return result;
}

int writeBinary(uint32_t memType, uint32_t from, uint32_t to, uint32_t offset, FILE* stream)
{
    DeviceContext& d = devCtx();
    if (!writeRangeOk(memType, from, to))
        return -1;
    bool failed = false;
    // A failure is remembered and not returned at once; later parts may still be written, but the
    // result stays an error.
    auto put = [&](const uint8_t* p, std::size_t n) {
        if (n && std::fwrite(p, 1, n, stream) != n)
            failed = true;
    };
    // Only the start is positioned. The parts then follow each other without gaps, which matches
    // loadBinary's layout when from..to covers the whole device.
    if (offset != 0 && fseeko(stream, offset, SEEK_SET) != 0)
        failed = true;
    if (isMainType(memType))
        put(d.mainBuf.data() + from, spanOf(from, to));
    if (isEepromArea(memType)) {
        SecondPart p = secondPart(memType, from, to, offset);
        if (p.length) {
            d.eepromExch.zeroOddBytes(p.start, p.start + p.length);
            put(d.secondMem.data() + p.start, p.length);
        }
    }
    if (isConfigArea(memType) && d.cfgSize)
        put(d.cfgBuf.data(), cfgDataSize());
    // Short writes can stay hidden in the stream's buffer, so the flush has to come before success
    // is reported.
    if (std::fflush(stream) != 0 || std::ferror(stream))
        failed = true;
    return failed ? fileError(4) : 0;
}

int writeRecords(uint32_t memType, uint32_t from, uint32_t to, uint32_t offset, FILE* stream, uint32_t format)
{
    DeviceContext& d = devCtx();
    if (!writeRangeOk(memType, from, to))
        return -1;
    const int fmt = static_cast<int>(format);
    const bool eeprom = isEepromArea(memType);
    const bool config = isConfigArea(memType) && d.cfgSize;
    beginRecordIo(stream);
    // The address width is fixed before the first record and covers the whole save, end record
    // included.
    if (format == FMT_SREC)
        setSrecAddressBytes(srecAddressBytes(memType, from, to, offset, eeprom, config));

    if (isMainType(memType)) {
        // Class 6 keeps the bytes past the last whole row apart: its image tail.
        const uint32_t rows = d.devClass == 6 ? d.devSize & ~15u : d.devSize;
        const uint32_t mainEnd = std::min(to, rows);
        // The 64-bit counter cannot wrap when 16 is added near the top of the 32-bit range. Blank
        // rows are left out, so loading them back as blank depends on the init fill in BlFileR.
        for (uint64_t a = from; a < mainEnd; a += 16) {
            uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(16, mainEnd - a));
            const uint8_t* p = d.mainBuf.data() + a;
            if (allBlank(p, n, d.blankByte))
                continue;
            writeRecord(p, static_cast<uint32_t>(a - from + offset), static_cast<int>(n), REC_TYPE_DATA, fmt);
            if (recordStreamError())
                break;
        }
        if (d.devClass == 6 && to > rows && !recordStreamError()) {
            // The range may begin inside the tail: with devSize 1030, rows is 1024, and from 1026
            // writes 4 bytes at bootAddr + 2. The tail is written even when blank.
            uint32_t s = std::max(from, rows);
            writeRecord(d.mainBuf.data() + s, d.bootAddr + (s - rows), static_cast<int>(to - s), REC_TYPE_DATA, fmt);
        }
    }
    if (eeprom) {
        SecondPart p = secondPart(memType, from, to, offset);
        // Unlike the main image, blank rows are written here too. The last row is shortened to the
        // bytes left, so 40 bytes give rows of 16, 16 and 8.
        for (uint32_t i = 0; i < p.length; i += 16) {
            uint32_t n = std::min<uint32_t>(16, p.length - i);
            d.eepromExch.zeroOddBytes(p.start + i, p.start + i + n);
            writeRecord(d.secondMem.data() + p.start + i, p.fileAddr + i, static_cast<int>(n), REC_TYPE_DATA, fmt);
        }
    }
    if (config)
        writeRecord(d.cfgBuf.data(), d.devClass == 6 ? d.cfgFileAddr : d.devSize, static_cast<int>(cfgDataSize()),
                    REC_TYPE_DATA, fmt);
    flushRecords();
    // The end record is written only if the data went out without a stream error. It then needs a
    // flush of its own before the final check.
    if (!recordStreamError()) {
        writeRecord(nullptr, offset, 0, REC_TYPE_END, fmt);
        flushRecords();
    }
    if (recordStreamError() || std::fflush(stream) != 0)
        return fileError(4);
    return 0;
}

int blockFileIo(uint32_t memType, int init, uint32_t from, uint32_t to, uint32_t offset, const std::string& name,
                const char* mode, uint32_t format)
{
    // Only the first letter of mode counts. Anything other than 'r', a null mode included, is a
    // save.
    if (mode && mode[0] == 'r') {
        FILE* fp = openFileReport(name, mode);
        if (!fp)
            return -1;
        int result = BlFileR(memType, init, from, to, offset, fp, format);
        // Runs after a failed load as well, since the buffer may have been partly filled by then.
        fixSecondMemOddBytes();
        std::fclose(fp);
        return result;
    }
    AtomicFileWriter out;
    FILE* fp = out.open(name);
    if (!fp) {
        reportCantOpen(name);
        return -1;
    }
    int result = format == FMT_BINARY ? writeBinary(memType, from, to, offset, fp)
                                      : writeRecords(memType, from, to, offset, fp, format);
    fixSecondMemOddBytes();
    // A failed save is discarded and keeps its own error code; commit is reached only after a
    // complete write. fp comes from out and is not closed here.
    if (result != 0) {
        out.discard();
        return result;
    }
    if (!out.commit())
        return fileError(4);
    return 0;
}

int saveEepromFile(const std::string& name)
{
    DeviceContext& d = devCtx();
    uint32_t size = d.eepromExch.size();
    // The range is the whole second memory with offset 0, so file addresses count from 0 and not
    // from eeBase.
    return blockFileIo(FILE_MEM_SECOND, 0, d.eeBase, d.eeBase + size, 0, name, "wb", FMT_HEX);
}

int loadEepromFile(const std::string& name)
{
    DeviceContext& d = devCtx();
    uint32_t size = d.eepromExch.size();
    // Takes record or binary files, and init makes class 6 devices start from 0xFF wherever the
    // file has no data.
    return blockFileIo(FILE_MEM_SECOND, 1, d.eeBase, d.eeBase + size, 0, name, "rb", FMT_AUTO);
}
