/*
 * Finds the device base inside a library file, checks it, and answers name lookups and positioned
 * reads from it. openDevLibrary() comes first, then loadDevBase(), which fills the index and two
 * parallel name blocks in memory; buildNameTables() is a separate step after that, and
 * getGroupName() returns null until it has run. The larger per-device parts stay on disk and are
 * fetched by loadDevData() relative to descrPos, so the file must remain open for them. All of
 * this works on the single DevLibrary in devdbCtx(), whose generation number tells caches when the
 * index or active name set has changed.
 */
#include "devdb/dev_library.h"

#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "buffers/crc16.h"
#include "buffers/device_blocks.h"
#include "buffers/device_context.h"
#include "common/lang.h"
#include "common/messages.h"
#include "common/trace_log.h"
#include "devdb/devdb_context.h"
#include "devdb/le_bytes.h"
#include "devdb/name_case.h"
#include "devdb/par_base.h"

namespace {

DevLibrary& lib() { return devdbCtx().lib; }

// Succeeds only if all n bytes arrive, and leaves the file position right behind them, so a caller
// can go on with plain fread() for adjoining blocks.
bool readAt(FILE* f, int64_t pos, void* buf, std::size_t n)
{
    if (pos < 0 || fseeko(f, static_cast<off_t>(pos), SEEK_SET) != 0)
        return false;
    return n == 0 || std::fread(buf, 1, n, f) == n;
}

// Capital Windows-1251 letters for A-Z of a transliterated name.
constexpr uint8_t kTranslit[26] = {0xC0, 0xC1, 0xD6, 0xC4, 0xC5, 0xD4, 0xC6, 0xD5, 0xC8, 0xC6, 0xCA, 0xCB, 0xCC,
                                   0xCD, 0xCE, 0xCF, 0xDF, 0xD0, 0xD1, 0xD2, 0xD3, 0xC2, 0xC2, 0xD5, 0xD3, 0xC7};

// Whether the header block holds the title and count NUL-terminated names.
bool headerHoldsNames(const std::vector<char>& header, std::size_t count)
{
    std::size_t pos = 0;
    // One turn more than count, because the title comes before the names.
    for (std::size_t n = 0; n < count + 1; ++n) {
        const void* nul = pos < header.size() ? std::memchr(header.data() + pos, 0, header.size() - pos) : nullptr;
        if (!nul)
            return false;
        // After the last NUL pos may equal the header size; a further turn then fails instead of
        // searching past the end.
        pos = static_cast<std::size_t>(static_cast<const char*>(nul) - header.data()) + 1;
    }
    return true;
}

// Linear search in index order, so among equal names the lowest index wins. The same nameOffset
// serves either name block because transliteration replaces bytes one for one.
int searchNames(const std::vector<char>& set, const std::string& text)
{
    const DevLibrary& L = lib();
    for (const DevRecord& r : L.index)
        if (equalsNoCase1251(set.data() + r.nameOffset, text))
            return r.index;
    return -1;
}

const std::vector<char>& activeSet() { return lib().transliterated ? lib().namesWork : lib().names; }
const std::vector<char>& otherSet() { return lib().transliterated ? lib().names : lib().namesWork; }

// -2, with the check that failed in the trace.
int invalid(const char* why)
{
    g_traceLog.printf("loadDevBase() %s\n", why);
    return -2;
}

int loadDevBaseImpl()
{
    DevLibrary& L = lib();
    if (!L.file)
        return -1;
    if (fseeko(L.file, 0, SEEK_END) != 0)
        return -1;
    const int64_t length = ftello(L.file);
    if (length < 0)
        return -1;

    // Trailer walk from the end: module-library trailers are stepped over.
    uint8_t w[kTrailerSize];
    // Exclusive end of the part still to be examined; the 30-byte trailer is expected directly
    // below it.
    int64_t end = length;
    for (;;) {
        if (end < static_cast<int64_t>(kTrailerSize))
            return invalid("trailer walk left the file");
        if (!readAt(L.file, end - static_cast<int64_t>(kTrailerSize), w, kTrailerSize))
            return invalid("short read of a trailer");
        // Four bytes are compared, so the NUL after the three letters must match too.
        if (std::memcmp(w + 18, "MLc", 4) == 0) {
            // The step is at least 12, so the walk moves towards the file start and must end. With
            // end 10000 and a stored 4988 it drops to 5000, and the next trailer is read at 4970.
            end -= static_cast<int64_t>(le32(w + 22)) + 12;
            continue;
        }
        if (std::memcmp(w + 18, "RDb", 4) == 0)
            break;
        return invalid("no trailer magic");
    }

    LibTrailer& t = L.trailer;
    t.headerSize = le16(w + 0);
    t.nManuf = le16(w + 2);
    t.nTypes = le16(w + 4);
    t.namesSize = le32(w + 6);
    t.nCommon = w[14];
    t.nDevPar = w[15];
    t.crc = le16(w + 16);
    t.baseSize = le32(w + 22);
    t.nDev = le32(w + 26);
    std::memcpy(t.raw.data(), w, kTrailerSize);
    // These two bytes hold the checksum itself. checkDevBase() runs the trailer through the CRC
    // with them as zero.
    t.raw[16] = t.raw[17] = 0;

    L.trailerPos = end - static_cast<int64_t>(kTrailerSize);
    // The base ends where its trailer begins, so its start follows from the stored size alone.
    L.baseStart = L.trailerPos - static_cast<int64_t>(t.baseSize);
    if (L.baseStart < 0)
        return invalid("base size above the trailer position");
    if (t.nDev == 0 || t.nDev > 65535)
        return invalid("device count out of range");
    // Bytes of values per device: 4 common values and 2 triples give (4 + 3 x 2) x 2 = 20.
    const uint64_t v = (static_cast<uint64_t>(t.nCommon) + 3u * t.nDevPar) * 2u;
    // Summed in 64 bits because namesSize alone can come close to the 32-bit limit. Passing this
    // test before the allocations below also bounds them by the base size, which is already known
    // to fit in the file.
    const uint64_t fixedParts = static_cast<uint64_t>(t.headerSize) + t.namesSize +
                                static_cast<uint64_t>(t.nDev) * (kIndexRecordSize + kDescrSize + v + kModuleNameSize);
    if (fixedParts > t.baseSize)
        return invalid("parts do not fit the base size");

    try {
        L.header.assign(t.headerSize, 0);
        L.names.assign(t.namesSize, 0);
        L.namesWork.assign(t.namesSize, 0);
    } catch (const std::bad_alloc&) {
        return -3;
    }
    L.transliterated = false;

    // Needs trailer and baseStart set. It runs before any content is parsed, and it moves the file
    // position, so the read that follows seeks again.
    if (!checkDevBase(t.crc))
        return invalid("checksum mismatch");

    std::vector<uint8_t> rawIndex;
    try {
        rawIndex.assign(static_cast<std::size_t>(t.nDev) * kIndexRecordSize, 0);
    } catch (const std::bad_alloc&) {
        return -3;
    }
    // Header, names and index lie back to back, so one seek is enough; the order of the three
    // reads is the file layout.
    if (!readAt(L.file, L.baseStart, L.header.data(), L.header.size()) ||
        std::fread(L.names.data(), 1, L.names.size(), L.file) != L.names.size() ||
        std::fread(rawIndex.data(), 1, rawIndex.size(), L.file) != rawIndex.size())
        return invalid("short read of the base");

    if (!headerHoldsNames(L.header, static_cast<std::size_t>(t.nManuf) + t.nTypes))
        return invalid("header block short of names");
    // With a NUL as the last byte, each offset below namesSize starts a terminated string, which
    // lets the name lookups use plain C strings.
    if (L.names.empty() || L.names.back() != 0)
        return invalid("names block without its final NUL");

    try {
        L.index.resize(t.nDev);
    } catch (const std::bad_alloc&) {
        return -3;
    }
    for (uint32_t i = 0; i < t.nDev; ++i) {
        const uint8_t* p = rawIndex.data() + i * kIndexRecordSize;
        DevRecord& r = L.index[i];
        r.nameOffset = le16(p + 0);
        r.devSize = le32(p + 2);
        r.type = p[6];
        r.manuf = p[7];
        r.devClass = p[8];
        r.flags = p[9];
        r.index = static_cast<int>(i);
        if (r.nameOffset >= t.namesSize)
            return invalid("name offset outside the names block");
        // Manufacturer entries are used from 1 on, as manuf + 1. With nManuf 5 the accepted values
        // are 0 to 3.
        if (r.manuf + 1 >= t.nManuf)
            return invalid("manufacturer index out of range");
        if (r.type >= t.nTypes)
            return invalid("type index out of range");
    }

    L.nDev = static_cast<int>(t.nDev);
    // Position just behind the index, where the descriptors begin. Each descriptor is followed by
    // its value block; the module names come after the last pair.
    L.descrPos = L.baseStart + t.headerSize + static_cast<int64_t>(t.namesSize) +
                 static_cast<int64_t>(t.nDev) * static_cast<int64_t>(kIndexRecordSize);
    L.valueBytes = static_cast<int>(v);
    try {
        L.values.assign(v / 2, 0);
    } catch (const std::bad_alloc&) {
        return -3;
    }

    // Starts as a full copy, so names without the transliteration flag read the same in both sets.
    // The index must be filled already, since upcaseNames() walks it.
    std::memcpy(L.namesWork.data(), L.names.data(), L.names.size());
    upcaseNames();
    return 0;
}

} // namespace

uint16_t DevDescr::resodSize() const { return le16(&raw[0]); }
uint32_t DevDescr::resodOffset() const { return le32(&raw[2]); }
int16_t DevDescr::optionWord() const { return static_cast<int16_t>(le16(&raw[6])); }

std::string DevDescr::ext() const
{
    // The field is four bytes and may be full without a NUL, hence the bounded length.
    const char* p = reinterpret_cast<const char*>(&raw[8]);
    return std::string(p, strnlen(p, 4));
}

// The ident bytes occupy raw[14] to raw[23], and raw[24] is the parameter set. The cap keeps a
// stored count of, say, 200 from running past them.
int DevDescr::identCount() const { return std::min<int>(raw[13], kMaxIdentBytes); }

// The file is closed first because the assignment overwrites the only handle to it. generation
// returns to 0, but the counter behind nextLibraryGeneration() runs on, so the next load still
// gets an unused number.
void DevLibrary::reset()
{
    if (file)
        std::fclose(file);
    *this = DevLibrary{};
}

// Only opens the file: an index from an earlier load stays in memory until loadDevBase() or
// freeDevBase() replaces or drops it. On failure the path stays empty.
bool openDevLibrary(const std::string& path)
{
    closeDevLibrary();
    DevLibrary& L = lib();
    L.file = std::fopen(path.c_str(), "rb");
    if (!L.file)
        return false;
    L.path = path;
    return true;
}

// The index and names survive, so lookups by name go on working while mlbRead() returns -1.
void closeDevLibrary()
{
    DevLibrary& L = lib();
    if (L.file)
        std::fclose(L.file);
    L.file = nullptr;
    L.path.clear();
}

const std::string& devLibraryPath() { return lib().path; }

// The first value handed out is 1, so a cache whose generation is still 0 does not match a loaded
// library.
uint64_t nextLibraryGeneration()
{
    static uint64_t generation = 0;
    return ++generation;
}

int loadDevBase()
{
    DevLibrary& L = lib();
    // Taken before the load and kept even if it fails, because the old index is gone in either
    // case.
    L.generation = nextLibraryGeneration();
    // Whatever pointed into the blocks of a previous load goes with them.
    L.manufNames.clear();
    L.typeNames.clear();
    devCtx().devName = nullptr;
    int rc = loadDevBaseImpl();
    if (rc != 0) {
        // Nothing half-loaded stays behind.
        L.header.clear();
        L.names.clear();
        L.namesWork.clear();
        L.index.clear();
        L.values.clear();
        L.nDev = 0;
        L.valueBytes = 0;
    }
    return rc;
}

// The CRC covers the base bytes and then the trailer with its checksum field zeroed. A seek or
// read error also gives false, so loadDevBase() traces it as a checksum mismatch.
bool checkDevBase(uint16_t stored)
{
    DevLibrary& L = lib();
    if (!L.file || fseeko(L.file, static_cast<off_t>(L.baseStart), SEEK_SET) != 0)
        return false;
    Crc16 crc;
    crc.start();
    uint8_t chunk[4096];
    uint64_t left = L.trailer.baseSize;
    while (left > 0) {
        // A base of 10000 bytes is read as 4096, 4096 and 1808.
        std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(left, sizeof chunk));
        if (std::fread(chunk, 1, n, L.file) != n)
            return false;
        crc.update(chunk, n);
        left -= n;
    }
    crc.update(L.trailer.raw.data(), kTrailerSize);
    return crc.result() == stored;
}

void upcaseNames()
{
    DevLibrary& L = lib();
    for (const DevRecord& r : L.index) {
        if (!(r.flags & DEV_FLAG_TRANSLIT))
            continue;
        // Changes the bytes in place up to the NUL. Records sharing a name do no harm: the
        // replacements lie above the ASCII letters, so a second pass leaves them alone.
        for (std::size_t p = r.nameOffset; p < L.namesWork.size() && L.namesWork[p] != 0; ++p) {
            uint8_t c = static_cast<uint8_t>(L.namesWork[p]);
            // Lower case is folded first, so both b and B become 0xC1. Digits and punctuation stay
            // as they are.
            if (c >= 'a' && c <= 'z')
                c = static_cast<uint8_t>(c - 'a' + 'A');
            if (c >= 'A' && c <= 'Z')
                L.namesWork[p] = static_cast<char>(kTranslit[c - 'A']);
        }
    }
}

// offset counts from descrPos, not from the file start. After a short read buf may hold part of
// the data, so callers that need clean contents clear it themselves.
int mlbRead(void* buf, int64_t offset, std::size_t n)
{
    DevLibrary& L = lib();
    if (!L.file)
        return -1;
    return readAt(L.file, L.descrPos + offset, buf, n) ? 0 : -1;
}

int peekDevDescr(int i, DevDescr& d)
{
    DevLibrary& L = lib();
    d.raw.fill(0);
    if (i < 0 || i >= L.nDev)
        return -1;
    // Descriptors are interleaved with value blocks: with 20 value bytes the stride is 45, and
    // device 3 starts at 135.
    const int64_t stride = static_cast<int64_t>(kDescrSize) + L.valueBytes;
    if (mlbRead(d.raw.data(), i * stride, kDescrSize) != 0) {
        d.raw.fill(0);
        return -1;
    }
    return 0;
}

// Reads descriptor and values in one piece. A bad index or failed read puts zeros in both, so
// resodSize() becomes 0 and nothing of the previous device remains. selectParamSet() runs last, in
// the failure case too.
int readDevDescr(int i)
{
    DevLibrary& L = lib();
    std::vector<uint8_t> bytes(kDescrSize + static_cast<std::size_t>(L.valueBytes), 0);
    const int64_t stride = static_cast<int64_t>(bytes.size());
    bool ok = i >= 0 && i < L.nDev && mlbRead(bytes.data(), i * stride, bytes.size()) == 0;
    if (!ok)
        std::fill(bytes.begin(), bytes.end(), 0);
    std::memcpy(L.descr.raw.data(), bytes.data(), kDescrSize);
    L.values.assign(static_cast<std::size_t>(L.valueBytes) / 2, 0);
    for (std::size_t k = 0; k < L.values.size(); ++k)
        L.values[k] = le16(bytes.data() + kDescrSize + 2 * k);
    selectParamSet();
    return ok ? 0 : -1;
}

// The module names follow the descriptor and value pairs: with 100 devices and 20 value bytes,
// device 3 is at 100 x 45 + 30 = 4530. The index is not checked here; the caller passes a valid
// one.
int readDevRecord(int i, void* buf, std::size_t n)
{
    DevLibrary& L = lib();
    // A read that delivers nothing thus leaves an empty string.
    if (n > 0)
        static_cast<uint8_t*>(buf)[0] = 0;
    const int64_t offset = static_cast<int64_t>(L.nDev) * (static_cast<int64_t>(kDescrSize) + L.valueBytes) +
                           static_cast<int64_t>(i) * static_cast<int64_t>(kModuleNameSize);
    return mlbRead(buf, offset, n);
}

// Offsets stored in the descriptor and in resod count from behind the module names, which is 100 x
// 55 = 5500 for 100 devices with 20 value bytes.
int readDevBlock(void* buf, int64_t offset, std::size_t n)
{
    DevLibrary& L = lib();
    const int64_t start = static_cast<int64_t>(L.nDev) *
                          (static_cast<int64_t>(kDescrSize + kIndexRecordSize) + L.valueBytes);
    return mlbRead(buf, start + offset, n);
}

// Works down a chain: the descriptor gives size and offset of resod, whose first six bytes give
// offset and size of resou. devIndex is only read here, so selecting the device remains the
// caller's job.
void loadDevData(int i)
{
    DevLibrary& L = lib();
    DeviceContext& d = devCtx();
    int idx = i == -1 ? d.devIndex : i;
    if (idx == -1)
        idx = 0;
    if (idx < 0 || idx >= L.nDev) {
        g_traceLog.printf("loadDevData() device %d is not in the library, device 0 taken\n", idx);
        // In an empty library device 0 is missing as well; readDevDescr() then fails and the read
        // error below is reported.
        idx = 0;
    }

    DeviceBlocks& blocks = deviceBlocks();
    std::vector<uint8_t>& resod = blocks.resod;
    std::vector<uint8_t>& resou = blocks.resou;
    clearDeviceBlocks();
    bool readFailed = readDevDescr(idx) != 0;
    const uint16_t resodSize = L.descr.resodSize();
    uint16_t rsz = 0;
    if (!readFailed && resodSize != 0) {
        try {
            // A 10-byte block still gets 24 bytes with zeros behind it, so the fixed-offset reads
            // from resod stay inside the buffer.
            resod.assign(std::max<std::size_t>(resodSize, kResodMinSize), 0);
        } catch (const std::bad_alloc&) {
            resod.clear();
        }
        if (!resod.empty()) {
            if (readDevBlock(resod.data(), L.descr.resodOffset(), resodSize) != 0) {
                // Zeros rather than the bytes of a half-done read.
                readFailed = true;
                std::fill(resod.begin(), resod.end(), 0);
            } else if ((rsz = le16(&resod[4])) != 0) {
                try {
                    resou.assign(rsz, 0);
                } catch (const std::bad_alloc&) {
                    resou.clear();
                }
                if (!resou.empty() && readDevBlock(resou.data(), le32(&resod[0]), rsz) != 0) {
                    readFailed = true;
                    resou.clear();
                }
            }
        }
    }
    if ((resodSize != 0 && resod.empty() && !readFailed) || (!resod.empty() && rsz != 0 && resou.empty())) {
        g_traceLog.printf("resod=%d resou=%d\n", resod.empty() ? 0 : 1, resou.empty() ? 0 : 1);
        if (!resod.empty())
            g_traceLog.printf("resod->rsz=%d\n", rsz);
        Report(0, REPORT_ERROR, "%s", translate("No memory for configuration data"));
    }

    // Tried even after an earlier failure; readFailed gathers the outcome of all the reads for one
    // read-error message.
    if (readDevRecord(idx, d.devRecord.data(), d.devRecord.size()) != 0)
        readFailed = true;
    if (readFailed)
        Report(0, REPORT_ERROR, translateFormat("Error reading device specific data from %s\n Program will not work properly!"),
               L.path.c_str());

    paramsToText(d.paramText, false);
}

void freeDevData()
{
    clearDeviceBlocks();
    DeviceContext& d = devCtx();
    d.cfgBuf.clear();
    // clear() alone would keep the capacity; this asks for the memory back.
    d.cfgBuf.shrink_to_fit();
}

// Leaves the file open, so loadDevBase() can run again without reopening. The name tables have to
// go along with the header because they point into it.
void freeDevBase()
{
    freeDevData();
    DevLibrary& L = lib();
    L.values.clear();
    L.index.clear();
    L.namesWork.clear();
    L.names.clear();
    L.header.clear();
    L.manufNames.clear();
    L.typeNames.clear();
    L.nDev = 0;
    L.valueBytes = 0;
    L.generation = nextLibraryGeneration();
    // It pointed into the names just freed.
    devCtx().devName = nullptr;
}

// Accepts a list line as well as a bare name: text from the first tab on is cut and outer spaces
// are trimmed. The other name set is tried only if the active one has no match.
int findDevice(const char* name)
{
    if (!name)
        return -1;
    std::string text(name);
    std::size_t tab = text.find('\t');
    if (tab != std::string::npos)
        text.resize(tab);
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        text.clear();
    else
        text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    int i = searchNames(activeSet(), text);
    return i >= 0 ? i : searchNames(otherSet(), text);
}

// Stricter than findDevice(): no trimming and only the active set. A miss stores -1 in index, but
// a null name leaves it untouched. The returned pointer lasts until the index is reloaded or
// freed.
const DevRecord* findDevRecord(const char* name, int* index)
{
    if (!name)
        return nullptr;
    int i = searchNames(activeSet(), name);
    if (index)
        *index = i;
    return i >= 0 ? &lib().index[static_cast<std::size_t>(i)] : nullptr;
}

const char* getGroupName(int list, int i)
{
    const DevLibrary& L = lib();
    if (list == 0) {
        // The trailer keeps its counts when the tables are emptied, so the vector size must be
        // tested too. Index 0 means entry 1, and -1 reaches entry 0.
        if (i + 1 < 0 || i + 1 >= L.trailer.nManuf || static_cast<std::size_t>(i + 1) >= L.manufNames.size())
            return nullptr;
        return L.manufNames[static_cast<std::size_t>(i + 1)];
    }
    if (list == 1) {
        if (i < 0 || i >= L.trailer.nTypes || static_cast<std::size_t>(i) >= L.typeNames.size())
            return nullptr;
        return L.typeNames[static_cast<std::size_t>(i)];
    }
    return nullptr;
}

std::string chipDisplayName(int i)
{
    if (i == -1)
        i = devCtx().devIndex;
    const DevRecord* r = devRecordAt(i);
    if (!r)
        return {};
    const char* manuf = getGroupName(0, r->manuf);
    const char* type = getGroupName(1, r->type);
    // A missing group name leaves its place blank but keeps the comma, as in ",,NAME".
    std::string out = manuf ? manuf : "";
    out += ',';
    out += type ? type : "";
    out += ',';
    out += devNameOf(*r);
    return out;
}

void setActiveNameSet() { setActiveNameSet(isRussian()); }

void setActiveNameSet(bool transliterated)
{
    lib().transliterated = transliterated;
    lib().generation = nextLibraryGeneration();
}

// Call after each successful loadDevBase(). The tables store pointers into the header block, not
// copies, so they are valid only as long as that block is.
void buildNameTables()
{
    DevLibrary& L = lib();
    L.manufNames.clear();
    L.typeNames.clear();
    const std::size_t count = static_cast<std::size_t>(L.trailer.nManuf) + L.trailer.nTypes;
    // This check guarantees a NUL for the title and each name, which the unbounded strlen() calls
    // below rely on.
    if (L.header.empty() || !headerHoldsNames(L.header, count))
        return;
    char* p = L.header.data();
    p += std::strlen(p) + 1;  // the title
    for (std::size_t n = 0; n < count; ++n) {
        if (n < L.trailer.nManuf) {
            L.manufNames.push_back(p);
        } else {
            L.typeNames.push_back(p);
            for (char* c = p; *c; ++c)
                if (*c >= 'a' && *c <= 'z') {
                    *c = static_cast<char>(*c - 'a' + 'A');
                    break;
                }
        }
        p += std::strlen(p) + 1;
    }
}

int devCount() { return lib().nDev; }

const DevRecord* devRecordAt(int i)
{
    const DevLibrary& L = lib();
    if (i < 0 || i >= L.nDev || static_cast<std::size_t>(i) >= L.index.size())
        return nullptr;
    return &L.index[static_cast<std::size_t>(i)];
}

int recordIndex(const DevRecord* record) { return record ? record->index : -1; }

const char* devNameOf(const DevRecord& record) { return activeSet().data() + record.nameOffset; }

const char* devOtherNameOf(const DevRecord& record) { return otherSet().data() + record.nameOffset; }

// Touches only the 0x40 bit: 0x85 becomes 0xC5 and back. DEV_FLAG_NEVER_MARKED is not tested here,
// and generation stays, since names and their order do not change.
void setModuleMark(int i, bool present)
{
    DevLibrary& L = lib();
    if (i < 0 || i >= L.nDev)
        return;
    DevRecord& r = L.index[static_cast<std::size_t>(i)];
    r.flags = present ? static_cast<uint8_t>(r.flags | DEV_FLAG_MODULE) : static_cast<uint8_t>(r.flags & ~DEV_FLAG_MODULE);
}
