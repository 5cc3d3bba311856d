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
        c.start[i] = static_cast<uint32_t>(c.upper.size());
        c.length[i] = static_cast<uint32_t>(std::strlen(name));
        for (const char* p = name; *p; ++p)
            c.upper.push_back(static_cast<char>(upper1251(static_cast<uint8_t>(*p))));
    }
    std::vector<uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(), [&L](uint32_t a, uint32_t b) {
        return std::strcmp(devNameOf(L.index[a]), devNameOf(L.index[b])) < 0;
    });
    uint32_t rank = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (k > 0 && std::strcmp(devNameOf(L.index[order[k - 1]]), devNameOf(L.index[order[k]])) != 0)
            ++rank;
        c.rank[order[k]] = rank;
    }
    return c;
}

} // namespace

void findDevices(std::vector<DeviceHit>& hits, const char* text)
{
    if (!text)
        return;
    const std::string_view wanted(text);
    const std::size_t first = hits.size();
    // Upper-cased names and their order are kept between keystrokes.
    const NameSearchCache& c = nameSearch();
    for (int i = 0; i < devCount(); ++i) {
        const DevRecord* r = devRecordAt(i);
        if (!(r->flags & DEV_FLAG_MODULE))
            continue;
        const std::string_view name(c.upper.data() + c.start[i], c.length[i]);
        const std::size_t pos = name.find(wanted);
        if (pos != std::string_view::npos)
            hits.push_back(DeviceHit{r, static_cast<int>(pos)});
    }
    if (hits.size() == first)
        return;
    // The order of deviceLess, with the names compared through their rank.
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
