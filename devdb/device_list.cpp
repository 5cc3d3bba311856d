/*
 * Groups the library's module devices by type and manufacturer, and finds devices whose name
 * contains a given text. Both jobs pass over records without DEV_FLAG_MODULE. The search reads a
 * cache in the devdb context that holds the upper-cased names, their sorted order and their ranks,
 * and it is rebuilt when the library's generation or device count changes. Hits are ordered by
 * match position, then by name; deviceLess states that order with string compares, findDevices
 * reaches it without them.
 */
#include "devdb/device_list.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "devdb/devdb_context.h"
#include "devdb/name_case.h"

namespace {

bool isManufacturer(const DevRecord& r, const char* name)
{
    const char* manuf = getGroupName(0, r.manuf);
    return manuf && equalsNoCase1251(manuf, name);
}

} // namespace

int buildDeviceListIndex(DeviceListIndex& index, int flags)
{
    int count = 0;
    for (int i = 0; i < devCount(); ++i) {
        const DevRecord* r = devRecordAt(i);
        // Three groups stay out unless their flag bit is set: flags 24 (8 + 16) lets in both kinds
        // of ALL entry and still leaves out the DLI_TAVIK group.
        if (!(flags & DLI_TYPE_ALL) && isDevType(r, "ALL"))
            continue;
        if (!(flags & DLI_MANUF_ALL) && isManufacturer(*r, "ALL"))
            continue;
        if (!(flags & DLI_TAVIK) && isManufacturer(*r, "TAVIK"))
            continue;
        if (!(r->flags & DEV_FLAG_MODULE))
            continue;
        const int type = r->type;
        const int manuf = r->manuf;
        // The record is appended under four key pairs, so a lookup with either choice left open
        // needs no merging: type 3 with manufacturer 7 goes to [3][7], [0][-1], [0][7] and
        // [3][-1], but counts once.
        index[type][manuf].push_back(r);
        index[0][-1].push_back(r);
        index[0][manuf].push_back(r);
        index[type][-1].push_back(r);
        ++count;
    }
    return count;
}

bool isDevType(const DevRecord* record, const char* name)
{
    if (!record || !name)
        return false;
    const char* type = getGroupName(1, record->type);
    return type && equalsNoCase1251(type, name);
}

bool isDevManufacturer(const DevRecord* record, const char* name)
{
    return record && name && isManufacturer(*record, name);
}

namespace {

const NameSearchCache& nameSearch()
{
    NameSearchCache& c = devdbCtx().nameSearch;
    const DevLibrary& L = devdbCtx().lib;
    if (c.generation == L.generation && c.start.size() == static_cast<std::size_t>(L.nDev))
        return c;
    c = NameSearchCache{};
    c.generation = L.generation;
    const std::size_t n = static_cast<std::size_t>(L.nDev);
    c.start.resize(n);
    c.length.resize(n);
    c.rank.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const char* name = devNameOf(L.index[i]);
        // The names share one buffer without terminators, and start and length cut them apart:
        // "AB" and "CDE" get starts 0 and 2, lengths 2 and 3.
        c.start[i] = static_cast<uint32_t>(c.upper.size());
        c.length[i] = static_cast<uint32_t>(std::strlen(name));
        for (const char* p = name; *p; ++p)
            c.upper.push_back(static_cast<char>(upper1251(static_cast<uint8_t>(*p))));
    }
    std::vector<uint32_t>& order = c.order;
    order.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = static_cast<uint32_t>(i);
    // Compares the names as stored, like deviceLess, not their upper-cased copies; equal names
    // stay in index order.
    std::sort(order.begin(), order.end(), [&L](uint32_t a, uint32_t b) {
        const int cmp = std::strcmp(devNameOf(L.index[a]), devNameOf(L.index[b]));
        return cmp != 0 ? cmp < 0 : a < b;
    });
    // Equal names share a rank, so comparing ranks answers the same as comparing names: A, B, B, C
    // get 0, 1, 1, 2.
    uint32_t rank = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (k > 0 && std::strcmp(devNameOf(L.index[order[k - 1]]), devNameOf(L.index[order[k]])) != 0)
            ++rank;
        c.rank[order[k]] = rank;
    }
    return c;
}

} // namespace

// Appends the new hits. The text is matched as it stands against upper-cased names, so the caller
// passes it in upper case; an empty text matches every module device at position 0.
void findDevices(std::vector<DeviceHit>& hits, const char* text)
{
    if (!text)
        return;
    const std::string_view wanted(text);
    const std::size_t first = hits.size();
    // Upper-cased names and their order are kept between keystrokes.  The
    // names are searched in their order, so a stable placement by position
    // gives the order of deviceLess.
    const NameSearchCache& c = nameSearch();
    std::vector<DeviceHit> byName;
    std::size_t lastPosition = 0;
    for (const uint32_t i : c.order) {
        const DevRecord* r = devRecordAt(static_cast<int>(i));
        if (!(r->flags & DEV_FLAG_MODULE))
            continue;
        const std::string_view name(c.upper.data() + c.start[i], c.length[i]);
        const std::size_t pos = name.find(wanted);
        if (pos == std::string_view::npos)
            continue;
        byName.push_back(DeviceHit{r, static_cast<int>(pos)});
        lastPosition = std::max(lastPosition, pos);
    }
    if (byName.empty())
        return;
    // A counting sort: counts go one slot up, so the running sum turns slot[p] into the first
    // place for position p. Positions 0, 2, 0 give counts 0, 2, 0, 1 and starts 0, 2, 2, 3.
    std::vector<std::size_t> slot(lastPosition + 2, 0);
    for (const DeviceHit& h : byName)
        ++slot[static_cast<std::size_t>(h.position) + 1];
    for (std::size_t p = 1; p < slot.size(); ++p)
        slot[p] += slot[p - 1];
    hits.resize(first + byName.size());
    for (const DeviceHit& h : byName)
        hits[first + slot[static_cast<std::size_t>(h.position)]++] = h;
    if (first == 0)
        return;
    // Hits already in the vector are ordered together with the new ones.
    std::stable_sort(hits.begin(), hits.end(), [&c](const DeviceHit& a, const DeviceHit& b) {
        if (a.position != b.position)
            return a.position < b.position;
        return c.rank[static_cast<std::size_t>(a.record->index)] < c.rank[static_cast<std::size_t>(b.record->index)];
    });
}

bool deviceLess(const DeviceHit& a, const DeviceHit& b)
{
    if (a.position != b.position)
        return a.position < b.position;
    return std::strcmp(devNameOf(*a.record), devNameOf(*b.record)) < 0;
}
