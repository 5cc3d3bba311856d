/*
 * Holds the current device's programming parameters as values inside the library's value block and
 * moves them to and from "key=value" text and the base file. selectParamSet() fills two record
 * lists from the device's set number, and a parameter index counts through the library-limited
 * list first and then the fixed one. The index functions trust those lists, so the set must be
 * selected before they are used and again after the device changes. Text read from a file passes
 * through paramsFromText() and setParamFromText(), which limits each value before setParam()
 * stores it; saving runs the other way through paramsToText().
 */
#include "devdb/par_base.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "buffers/device_blocks.h"
#include "buffers/device_context.h"
#include "common/atomic_file.h"
#include "common/file_helpers.h"
#include "common/lang.h"
#include "common/messages.h"
#include "common/strings.h"
#include "common/trace_log.h"
#include "devdb/devdb_context.h"
#include "devdb/devdb_hooks.h"
#include "devdb/name_case.h"

namespace {

// AutoId tables: type 6 voltages (0.05 V units) by ident bits, and the
// device-ID rows of types 9 and 10.
constexpr int kType6Volts[8] = {225, 230, 235, 240, 245, 250, 255, 260};

// One known device identity: the four ident bytes to compare and the voltages that go with them.
// The first field plays no part in the match; it is handed to the pldIdentRow hook.
struct DeviceIdRow {
    uint8_t first;
    uint8_t id[4];
    bool last;  // matches anything
    // In 0.05 V units, indexed by the parameter's position in the fixed list: 120 is 6.00 V and
    // 256 is 12.80 V.
    int values[5];
};

constexpr DeviceIdRow kIdRows40[] = {
    {0, {0x38, 0x37, 0xF7, 0xEF}, false, {120, 90, 90, 200, 256}},
    {1, {0x39, 0x35, 0xF3, 0xCF}, false, {120, 90, 90, 200, 200}},
    {1, {0x39, 0x35, 0xF4, 0xCF}, false, {120, 90, 90, 200, 200}},
    {1, {0x39, 0x35, 0xF6, 0xCF}, false, {120, 90, 90, 200, 200}},
    {0, {0, 0, 0, 0}, true, {100, 100, 100, 200, 250}},
};

constexpr DeviceIdRow kIdRowsOther[] = {
    {1, {0x39, 0x35, 0xF3, 0xCF}, false, {126, 94, 104, 200, 200}},
    {1, {0x39, 0x35, 0xF4, 0xCF}, false, {126, 94, 104, 200, 200}},
    {1, {0x39, 0x35, 0xF5, 0xCF}, false, {126, 94, 104, 200, 200}},
    {1, {0x39, 0x35, 0xF6, 0xCF}, false, {126, 94, 104, 200, 200}},
    {0, {0x38, 0x37, 0xF7, 0xEF}, false, {120, 94, 104, 200, 256}},
    {0, {0x39, 0x30, 0xFE, 0x7F}, false, {120, 94, 104, 200, 256}},
    {1, {0x38, 0x39, 0xFB, 0xDF}, false, {100, 150, 156, 250, 280}},
    {0, {0, 0, 0, 0}, true, {100, 100, 100, 200, 250}},
};

DevdbContext& ctx() { return devdbCtx(); }

int libCount() { return static_cast<int>(ctx().libPars.size()); }

int devicePins()
{
    // A PLD's pin count is resod byte 14.
    if (deviceBlocks().resod.size() > 14)
        return resodU8(14);
    return static_cast<int>(devCtx().pinCount);
}

// Takes the first row whose four bytes are equal. Both tables must keep their catch-all row at the
// end: it guarantees a result, and any row placed after it would never be reached.
const DeviceIdRow& matchIdRow(const uint8_t id[4])
{
    const bool pins40 = devicePins() == 40;
    const DeviceIdRow* rows = pins40 ? kIdRows40 : kIdRowsOther;
    const std::size_t n = pins40 ? std::size(kIdRows40) : std::size(kIdRowsOther);
    for (std::size_t i = 0; i < n; ++i)
        if (rows[i].last || std::memcmp(rows[i].id, id, 4) == 0)
            return rows[i];
    return rows[n - 1];
}

// The value an AutoId parameter takes from the ident block.
int64_t autoIdValue(int type, int position)
{
    IdentBlockView block = devdbHooks().identBlock ? devdbHooks().identBlock() : IdentBlockView{};
    // The types below read bytes as far as b[13], so they need both the valid mark and a non-null
    // pointer.
    const bool valid = block.valid && block.bytes;
    const uint8_t* b = block.bytes;
    switch (type) {
    case 6:
        // Without a valid ident, entry 3 applies: 240, which is 12.00 V. The mask keeps the index
        // inside the eight entries.
        return kType6Volts[valid ? (b[13] & 7) : 3];
    case 7:
        return valid ? (b[11] & 7) : 6;
    case 8:
        return valid ? (b[12] & 31) : 10;
    case 11:
        return valid ? (b[4] == 5 ? 100 : 240) : 240;
    case 9:
    case 10: {
        uint8_t id[4] = {0, 0, 0, 0};
        // Bytes that are present but not valid get a zero first byte. Every listed id starts with
        // 0x38 or 0x39, so such a block can only reach the catch-all row.
        if (b) {
            std::memcpy(id, b + 8, 4);
            if (!valid)
                id[0] = 0;
        }
        const DeviceIdRow& row = matchIdRow(id);
        // The hook is told the row even when it is the catch-all one.
        if (devdbHooks().pldIdentRow)
            devdbHooks().pldIdentRow(row.first);
        return row.values[std::clamp(position, 0, 4)];
    }
    default:
        return 0;
    }
}

// The two escaped bytes are the Cyrillic abbreviation for ms in Windows-1251. Lowering the text
// first lets upper-case spellings in either alphabet match.
bool textHasMs(const std::string& text)
{
    const std::string lower = downcase1251(text);
    return lower.find("ms") != std::string::npos || lower.find("\xEC\xF1") != std::string::npos;
}

// The first table index from start up whose time is at least ms.
int64_t timeIndex(const int* table, int count, int64_t start, int64_t ms)
{
    // When no entry is long enough the result is count, one past the table. With the 32-entry
    // table 35 ms gives index 16 (36 ms), and 300 ms gives 32.
    int64_t i = std::max<int64_t>(start, 0);
    while (i < count && table[i] < ms)
        ++i;
    return i;
}

// One line without its LF; false at the end of the stream with nothing read.
bool readLine(FILE* f, std::string& line)
{
    line.clear();
    char buf[4096];
    // A line longer than the buffer arrives in pieces, which are joined until one ends in LF. A
    // last line without LF is still returned, and an empty line counts as read.
    while (std::fgets(buf, sizeof buf, f)) {
        line += buf;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            return true;
        }
    }
    return !line.empty();
}

std::string withoutCr(const std::string& line)
{
    std::string s = line;
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

// Splits "manufacturer,type,name,parameters" at its first three commas.
bool splitParLine(const std::string& line, std::string& manuf, std::string& type, std::string& name,
                  std::string& params)
{
    // The parameters contain commas themselves, so everything after the third comma stays
    // together: "M,T,N,vcp=05.00,nwr=3" leaves "vcp=05.00,nwr=3". The outputs are assigned only
    // once all three commas have been found.
    std::size_t a = line.find(',');
    if (a == std::string::npos)
        return false;
    std::size_t b = line.find(',', a + 1);
    if (b == std::string::npos)
        return false;
    std::size_t c = line.find(',', b + 1);
    if (c == std::string::npos)
        return false;
    manuf = line.substr(0, a);
    type = line.substr(a + 1, b - a - 1);
    name = line.substr(b + 1, c - b - 1);
    params = line.substr(c + 1);
    return true;
}

// Manufacturer and type must match byte for byte; only the device name ignores case. With no
// current device record nothing matches.
bool isCurrentDevice(const std::string& manuf, const std::string& type, const std::string& name)
{
    const DevRecord* r = devRecordAt(devCtx().devIndex);
    if (!r)
        return false;
    const char* m = getGroupName(0, r->manuf);
    const char* t = getGroupName(1, r->type);
    return m && t && manuf == m && type == t && equalsNoCase1251(name, devNameOf(*r));
}

// A line that cannot be split is not the current device's, so writeParFile() keeps it.
bool isCurrentDeviceLine(const std::string& line)
{
    std::string manuf, type, name, params;
    return splitParLine(withoutCr(line), manuf, type, name, params) && isCurrentDevice(manuf, type, name);
}

int currentModel() { return devdbHooks().programmerModel ? devdbHooks().programmerModel() : 1; }

} // namespace

// Rebuilds both record lists for the set the library names. The value block starts with nCommon
// single values for the fixed records, followed by a minimum, value, maximum triple for each
// library-limited record.
void selectParamSet()
{
    DevdbContext& c = ctx();
    const DevLibrary& L = c.lib;
    const int setNo = L.descr.paramSet();
    const ParSetDef& def = parSetDef(setNo);
    c.fixedPars.clear();
    c.libPars.clear();
    c.parSetNo = setNo;
    bool dropped = false;
    // A record whose value slot lies outside the value block is left out.
    for (int k = 0; def.fixed[k] != 0; ++k) {
        // Stopping at the first misfit, rather than skipping it, keeps position k in the list
        // equal to slot k in the block.
        if (k >= L.trailer.nCommon || static_cast<std::size_t>(k) >= L.values.size()) {
            dropped = true;
            break;
        }
        c.fixedPars.push_back(&parRecord(def.fixed[k]));
    }
    for (int k = 0; def.lib[k] != 0; ++k) {
        // The last slot of triple k, its maximum; if that fits, the whole triple does. With
        // nCommon 10 and k 1 it is slot 15.
        const std::size_t slot = static_cast<std::size_t>(L.trailer.nCommon) + 3u * k + 2u;
        if (k >= L.trailer.nDevPar || slot >= L.values.size()) {
            dropped = true;
            break;
        }
        c.libPars.push_back(&parRecord(def.lib[k]));
    }
    // The flag limits the trace to one message, as this function runs again for every text
    // conversion.
    if (dropped && !c.parSlotTraced) {
        c.parSlotTraced = true;
        g_traceLog.printf("selectParamSet() set %d has more parameters than the library's value block\n", setNo);
    }
}

int paramCount() { return static_cast<int>(ctx().fixedPars.size() + ctx().libPars.size()); }

// Indexes from 0 to libCount() - 1 are library-limited records and the fixed ones follow. Anything
// outside both ranges gives null, which getParam() and setParam() use as their range check.
const ParRecord* paramRecord(int index)
{
    const DevdbContext& c = ctx();
    if (index < 0)
        return nullptr;
    if (index < libCount())
        return c.libPars[static_cast<std::size_t>(index)];
    const std::size_t k = static_cast<std::size_t>(index - libCount());
    return k < c.fixedPars.size() ? c.fixedPars[k] : nullptr;
}

// Leaves info untouched and returns false for a bad index. Slots are read without a bounds check,
// relying on selectParamSet() having listed only records that fit the present value block.
bool getParam(int index, ParamInfo& info)
{
    const DevdbContext& c = ctx();
    const std::vector<uint16_t>& v = c.lib.values;
    const ParRecord* rec = paramRecord(index);
    if (!rec)
        return false;
    info.type = rec->type;
    if (index < libCount()) {
        // Triple number index: with nCommon 10, index 1 has its minimum in slot 13, value in 14
        // and maximum in 15.
        const std::size_t base = c.lib.trailer.nCommon + 3u * static_cast<std::size_t>(index);
        info.min = v[base];
        info.value = v[base + 1];
        info.max = v[base + 2];
    } else {
        // A fixed parameter has only its value in the block; its limits come from the record
        // table.
        info.value = v[static_cast<std::size_t>(index - libCount())];
        info.min = rec->min;
        info.max = rec->max;
    }
    return true;
}

// Stores the low 16 bits without checking limits, so callers clamp first. Neither the changed flag
// nor the re-send request is set here.
void setParam(int index, int value)
{
    DevdbContext& c = ctx();
    std::vector<uint16_t>& v = c.lib.values;
    if (!paramRecord(index))
        return;
    const uint16_t stored = static_cast<uint16_t>(value);
    if (index < libCount())
        v[c.lib.trailer.nCommon + 3u * static_cast<std::size_t>(index) + 1u] = stored;
    else
        v[static_cast<std::size_t>(index - libCount())] = stored;
}

int paramsToText(std::string& out, bool resolveAutoId)
{
    // Selecting again makes the text follow the current library data, not lists left from an
    // earlier device.
    selectParamSet();
    const DevdbContext& c = ctx();
    out.clear();
    for (int k = 0; k < libCount(); ++k) {
        const ParRecord* rec = c.libPars[static_cast<std::size_t>(k)];
        if (!rec->key)
            return -1;
        ParamInfo info;
        getParam(k, info);
        if (!out.empty())
            out += ',';
        out += rec->key;
        out += '=';
        if (rec->type == 5)
            out += voltageText(info.value);
    }
    for (std::size_t k = 0; k < c.fixedPars.size(); ++k) {
        const ParRecord* rec = c.fixedPars[k];
        ParamInfo info;
        getParam(libCount() + static_cast<int>(k), info);
        int64_t value = info.value;
        // For types 6 to 11 the maximum itself means AutoId. Without resolveAutoId it is written
        // as a plain number, so a type-7 value of 8 is saved as "8" and reads back as AutoId; with
        // it, the ident block supplies a real value.
        if (resolveAutoId && rec->type >= 6 && rec->type <= 11 && info.value == info.max)
            value = autoIdValue(rec->type, static_cast<int>(k));
        if (!out.empty())
            out += ',';
        out += rec->key;
        out += '=';
        out += valueText(rec->type, value);
    }
    // Must follow the loop, because autoIdValue() needs the ident to be valid for every parameter
    // it resolves.
    if (resolveAutoId && devdbHooks().clearIdentValid)
        devdbHooks().clearIdentValid();
    return static_cast<int>(out.size());
}

// Applies each "key=value" item to the currently selected set, which the caller must have chosen.
// Items without '=' and unknown keys are ignored, and parameters the text does not mention keep
// their values.
void paramsFromText(const std::string& text)
{
    const DevdbContext& c = ctx();
    for (const std::string& item : strlist(text, ",\n", true)) {
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = item.substr(0, eq);
        const std::string value = item.substr(eq + 1);
        int index = -1;
        // The fixed list is searched first, so a key present in both lists would go to the fixed
        // record. Its index is offset by libCount() to match getParam().
        for (std::size_t k = 0; k < c.fixedPars.size() && index < 0; ++k)
            if (key == c.fixedPars[k]->key)
                index = libCount() + static_cast<int>(k);
        for (std::size_t k = 0; k < c.libPars.size() && index < 0; ++k)
            if (key == c.libPars[k]->key)
                index = static_cast<int>(k);
        if (index >= 0)
            setParamFromText(value.c_str(), index);
    }
}

// Converts a typed or saved text into the stored unit of the parameter's type, limits it and
// stores it. A null text or a bad index changes nothing.
void setParamFromText(const char* text, int index)
{
    ParamInfo info;
    if (!text || !getParam(index, info))
        return;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    const int type = info.type;
    int64_t min = info.min;
    const int64_t max = info.max;
    // Model 0 raises the lower voltage limit to 60, which is 3.00 V, as stepParam() also does.
    if (currentModel() == 0 && (type == 5 || type == 6 || type == 9 || type == 10 || type == 11) && min < 60)
        min = 60;

    // Types 7 and 8: a time in ms is looked up in the table, a bare number is the index.
    const bool ms = textHasMs(p);
    int64_t v = 0;
    // Text that starts with neither a digit nor a dot selects the maximum, which is how "AutoId"
    // is read back. Empty text ends up here as well.
    if (!std::isdigit(static_cast<unsigned char>(*p)) && *p != '.') {
        v = max;
    } else {
        std::string s(p);
        if (type != 3) {
            const std::size_t blank = s.find(' ');
            if (blank != std::string::npos)
                s.resize(blank);
        }
        const int64_t n = parseNumber64(s.c_str());
        switch (type) {
        case 0:
            // Picks the first current not below the request: 400 passes 85 and 300 and gives index
            // 2 (600). A request above 900 gives 4, which the final limit brings down to 3.
            v = std::max<int64_t>(min, 0);
            while (v < 4 && kCurrentTable[v] < n)
                ++v;
            break;
        case 1:
            // Units of 50 mA, rounded down: 120 gives 2.
            v = n / 50;
            break;
        case 3:
            // Units of 25 microseconds: "100" gives 4 and "2 ms" gives 80.
            v = (ms ? n * 1000 : n) / 25;
            break;
        case 5:
        case 6:
        case 9:
        case 10:
        case 11:
            v = voltageParse(s.c_str());
            break;
        case 7:
            v = ms ? timeIndex(kTime7Table, 8, min, n) : n;
            break;
        case 8:
            v = ms ? timeIndex(kTime8Table, 32, min, n) : n;
            break;
        default:
            v = n;
            break;
        }
    }
    // The minimum is applied last, so it wins should the raised voltage minimum exceed the
    // maximum.
    v = std::min(v, max);
    v = std::max(v, min);
    setParam(index, static_cast<int>(v));
}

int readParFile(FILE* stream, bool verbose)
{
    if (!stream)
        return 1;
    char first[300];
    if (!std::fgets(first, sizeof first, stream))
        return 1;
    // Without this the rest of a long first line would be taken for the first device line.
    if (!std::strchr(first, '\n')) {
        std::string rest;  // the tail of an overlong first line
        readLine(stream, rest);
    }
    if (!std::strstr(first, kParBaseHeader)) {
        if (verbose)
            Report(0, REPORT_ERROR, translateFormat("Bad version of %s file"), translate("parameter"));
        return 2;
    }
    std::string line, manuf, type, name, params;
    // Reading goes on after a match, so with several lines for the device the last one decides the
    // values it mentions.
    while (readLine(stream, line)) {
        if (!splitParLine(withoutCr(line), manuf, type, name, params) || !isCurrentDevice(manuf, type, name))
            continue;
        selectParamSet();
        paramsFromText(params);
        // Freshly loaded values equal the file, so they do not count as changed, but the
        // programmer still needs them.
        setParamsChanged(false);
        setResendRequest(true);
    }
    return 0;
}

// A missing file or a wrong version passes silently and leaves the values as they are.
void loadParFile()
{
    FILE* f = std::fopen(getParFileName(currentModel()).c_str(), "r");
    if (!f)
        return;
    readParFile(f, false);
    std::fclose(f);
}

std::string currentParLine()
{
    const DevRecord* r = devRecordAt(devCtx().devIndex);
    if (!r)
        return {};
    const char* m = getGroupName(0, r->manuf);
    const char* t = getGroupName(1, r->type);
    std::string params;
    // AutoId stays unresolved, so the base keeps the choice and not one chip's voltages, and the
    // ident mark is not cleared.
    paramsToText(params, false);
    return std::string(m ? m : "") + "," + (t ? t : "") + "," + devNameOf(*r) + "," + params;
}

int writeParFile(const std::string& path)
{
    // The old lines are kept verbatim, except the current device's.
    std::vector<std::string> old;
    // A file that cannot be opened for reading counts as having no old lines, and a new base is
    // started.
    if (FILE* in = std::fopen(path.c_str(), "r")) {
        std::string line;
        while (readLine(in, line))
            old.push_back(line);
        const bool failed = std::ferror(in) != 0;
        std::fclose(in);
        // Going on after a read error would write back a base that lacks the unread lines.
        if (failed)
            return fileError(3);
        // A file with another header is refused, not overwritten.
        if (!old.empty() && old.front().find(kParBaseHeader) == std::string::npos) {
            Report(0, REPORT_ERROR, translateFormat("Bad version of %s file"), translate("parameter"));
            return -1;
        }
    }

    AtomicFileWriter writer;
    FILE* out = writer.open(path);
    if (!out) {
        reportCantOpen(path);
        return -1;
    }
    // The current device's line goes directly under a fresh header. The loop starts at 1 because
    // old[0] is the previous header, and it drops every older line of this device, so duplicates
    // disappear.
    std::string text = std::string(kParBaseHeader) + "\n" + currentParLine() + "\n";
    for (std::size_t i = 1; i < old.size(); ++i)
        if (!isCurrentDeviceLine(old[i]))
            text += old[i] + "\n";
    // Nothing is committed unless the whole text was written.
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || !writer.commit()) {
        writer.discard();
        return fileError(4);
    }
    return 0;
}

int saveParFile() { return writeParFile(getParFileName(currentModel())); }

// A path set through setParFileName() wins for every model and is used as given, without libDir.
std::string getParFileName(int model)
{
    const DevdbContext& c = ctx();
    if (!c.parFileOverride.empty())
        return c.parFileOverride;
    const char* name = model == 1 ? "qm401.par" : "qm505.par";
    return c.libDir.empty() ? std::string(name) : c.libDir + "/" + name;
}

void setParFileName(const std::string& path) { ctx().parFileOverride = path; }

bool paramsChanged() { return ctx().paramsChanged; }
void setParamsChanged(bool on) { ctx().paramsChanged = on; }
bool resendRequested() { return ctx().resendRequest; }
void setResendRequest(bool on) { ctx().resendRequest = on; }
