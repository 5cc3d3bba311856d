/*
 * Presents the current device's parameters as dialog rows and carries edits back to them. A row's
 * texts come from getParam() through paramDisplayText() and splitDisplayText(). stepParam()
 * changes only the stored value, so the row must be refreshed afterwards. Rows follow the set
 * already selected in the parameter base; building them does not select one. For Cancel,
 * saveParamsForCancel() takes a snapshot that restoreParams() later applies.
 */
#include "devdb/param_rows.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "buffers/device_context.h"
#include "common/lang.h"
#include "devdb/devdb_hooks.h"
#include "devdb/par_base.h"
#include "devdb/param_tables.h"

namespace {

int model() { return devdbHooks().programmerModel ? devdbHooks().programmerModel() : 1; }

bool voltageType(int type) { return type == 5 || type == 6 || type == 9 || type == 10 || type == 11; }

// Blanks a leading zero without changing the width: 100 gives "05.00" and then " 5.00 v".
std::string voltage(int value)
{
    std::string text = voltageText(value);
    if (!text.empty() && text[0] == '0')
        text[0] = ' ';
    return text + " v";
}

std::string format(const char* fmt, long value)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

struct SavedParams {
    std::string text;
    std::optional<ExtRecord> record;  // none: the chip had no record
    int devIndex = -1;
};
// Holds one snapshot; saving again replaces it, and restoring leaves it in place.
std::optional<SavedParams> g_saved;

} // namespace

std::string paramDisplayText(int type, int value, int max)
{
    switch (type) {
    case 0:
        return format("%3ld ma", kCurrentTable[std::clamp(value, 0, 3)]);
    case 1:
        return format("%3ld ma", static_cast<long>(value) * 50);
    case 2:
        return format("%3ld mks", value);
    case 3:
        // 40 units of 25 microseconds make 1 ms, so 39 shows as 975 mks and 80 as 2 ms.
        if (value < 40)
            return format("%4ld mks", static_cast<long>(value) * 25);
        return format("%3ld ms  ", static_cast<long>(value) * 25 / 1000);
    case 4:
        return format("%ld", value);
    case 5:
        return voltage(value);
    case 6:
    case 9:
    case 10:
    case 11:
        return value == max ? translate(std::string("AutoId ")) : voltage(value);
    case 7:
    case 8:
        // The maximum lies one past the last table entry and stands for AutoId, so it must be
        // tested before the tables are indexed.
        if (value == max)
            return translate(std::string("AutoId "));
        if (type == 7)
            return format("%3ld ms", static_cast<long>(kTime7Table[std::clamp(value, 0, 7)]) * 10);
        return format("%3ld ms", kTime8Table[std::clamp(value, 0, 31)]);
    default:
        return "Unknown";
    }
}

// " 5.00 v" splits into "5.00" and "v". "AutoId " has no leading digits, so Value stays empty and
// the whole word goes to Meas. Trailing blanks are kept.
void splitDisplayText(const std::string& text, std::string& value, std::string& meas)
{
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos)
        i = text.size();
    std::size_t j = i;
    while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == '.'))
        ++j;
    value = text.substr(i, j - i);
    const std::size_t k = text.find_first_not_of(' ', j);
    meas = k == std::string::npos ? std::string() : text.substr(k);
}

void refreshParamRow(ParamRow& row)
{
    ParamInfo info;
    if (!getParam(row.index, info))
        return;
    splitDisplayText(paramDisplayText(info.type, info.value, info.max), row.value, row.meas);
}

std::vector<ParamRow> buildParamRows()
{
    std::vector<ParamRow> rows;
    const bool qm401 = model() == 1;
    for (int i = 0; i < paramCount(); ++i) {
        ParamInfo info;
        if (!getParam(i, info))
            continue;
        if (qm401 && (info.type == 0 || info.type == 1))
            continue;
        ParamRow row;
        // Hidden parameters leave gaps, so the parameter index can differ from the row's position.
        row.index = i;
        const ParRecord* rec = paramRecord(i);
        row.name = rec && rec->caption ? translate(std::string(rec->caption)) : std::string();
        refreshParamRow(row);
        rows.push_back(std::move(row));
    }
    return rows;
}

const char* const kFormatEntries[5] = {"BIN", "HEX", "SREQ", "JED", "POF"};

namespace {
// JED and POF are listed in the opposite order to their codes: entry 3 has code 4 and entry 4 has
// code 3.
constexpr int kEntryCodes[5] = {0, 1, 2, 4, 3};
}

int formatEntry(int code)
{
    for (int e = 0; e < 5; ++e)
        if (kEntryCodes[e] == code)
            return e;
    return 0;
}

int entryFormat(int entry) { return entry >= 0 && entry < 5 ? kEntryCodes[entry] : 0; }

const char* formatName(int code)
{
    if (code < 0 || code > 4)
        return "";
    return kFormatEntries[formatEntry(code)];
}

int stepParam(int index, int direction)
{
    ParamInfo info;
    if (!getParam(index, info))
        return 0;
    int v = info.value;
    // A step of 40 units is 1 ms, matching the display. From 60 a step down gives 20, which is
    // raised to 40.
    if (info.type == 3 && v >= 40)
        v = std::max(v + (direction >= 0 ? 40 : -40), 40);
    else
        v += direction >= 0 ? 1 : -1;
    int min = info.min;
    if (model() == 0 && voltageType(info.type) && min < 60)
        min = 60;
    // The minimum is applied last and wins over a smaller maximum. The flags below are set even
    // when the value was already at its limit.
    v = std::max(std::min(v, info.max), min);
    setParam(index, v);
    setParamsChanged(true);
    setResendRequest(true);
    return v;
}

void saveParamsForCancel()
{
    SavedParams saved;
    // Unresolved text keeps AutoId choices as such and leaves the ident mark alone.
    paramsToText(saved.text, false);
    saved.devIndex = devCtx().devIndex;
    if (const ExtRecord* found = findExtRecord(-1))
        saved.record = *found;
    g_saved = std::move(saved);
}

void restoreParams()
{
    if (!g_saved)
        return;
    // Saved for another device (the chip dialog browses): nothing to put back.
    if (devCtx().devIndex == g_saved->devIndex) {
        paramsFromText(g_saved->text);
        if (g_saved->record)
            setExtRecord(-1, *g_saved->record);
        else
            removeExtRecord(devCtx().devIndex);
    }
    // Cleared even when the snapshot belongs to another device.
    setParamsChanged(false);
}
