/*
 * Binds global variables to named settings and moves them as text between memory and a settings
 * backend. registerSettings describes the variables in a table, and addStoreVars turns its rows
 * into entries of a StoreVarList. COptions::load and save walk such a list, splitting each full
 * name into key and value name. The recent devices and the advanced action list travel beside it,
 * outside the list. RegVersion guards the whole: load wipes the store unless it reads 1, and save
 * always writes 1.
 */
#include "common/options.h"

#include <algorithm>
#include <cstdint>

#include "common/hooks.h"
#include "common/settings_vars.h"
#include "common/styles.h"
#include "common/trace_log.h"
#include "common/utf8_cut.h"
#include "platform/settings_backend.h"

// --- StoreVarList ---------------------------------------------------------

StoreVarList::~StoreVarList()
{
    deleteOwned();
}

// The source is emptied explicitly, so that two lists never own the same entries and delete them
// twice.
StoreVarList::StoreVarList(StoreVarList&& other) noexcept
    : std::vector<IStoreVar*>(std::move(other)), owned(std::move(other.owned))
{
    other.clear();
    other.owned.clear();
}

StoreVarList& StoreVarList::operator=(StoreVarList&& other) noexcept
{
    // Without this test a self-assignment would delete the entries it is about to keep.
    if (this != &other) {
        deleteOwned();
        std::vector<IStoreVar*>::operator=(std::move(other));
        owned = std::move(other.owned);
        other.clear();
        other.owned.clear();
    }
    return *this;
}

// The entry goes into both vectors: owned decides what is deleted, the base vector what is walked.
// A plain push_back adds an entry without taking ownership.
void StoreVarList::adopt(IStoreVar* var)
{
    owned.push_back(var);
    push_back(var);
}

void StoreVarList::deleteOwned()
{
    // Walks owned and not the list itself, which may also hold objects that belong to others. Both
    // are then cleared, so no pointer to a deleted entry remains.
    for (IStoreVar* var : owned)
        delete var;
    owned.clear();
    clear();
}

// --- registration -----------------------------------------------------------

void addStoreVars(StoreVarList& list, const StoreVarDescr* table)
{
    // The table carries no length, so it must end with a STORE_END row. The type selects the cast
    // of the untyped target and has to match the variable's real type.
    for (const StoreVarDescr* row = table; row->type != STORE_END; ++row) {
        switch (row->type) {
        case STORE_INT:
            list.adopt(new CStoreInt(row->name, static_cast<int*>(row->target)));
            break;
        case STORE_ATOMIC_INT:
            list.adopt(new CStoreInt(row->name, static_cast<std::atomic<int>*>(row->target)));
            break;
        case STORE_STR:
            list.adopt(new CStoreStr(row->name, static_cast<std::string*>(row->target)));
            break;
        case STORE_DATA:
            // A negative size becomes 0 first; converted directly, -1 would turn into a huge
            // unsigned length.
            list.adopt(new CStoreData(row->name, row->target, static_cast<std::size_t>(std::max(row->size, 0))));
            break;
        case STORE_OBJECT:
            // The object stays with its owner and must outlive the list. It brings its own name,
            // so the row's name is not used.
            list.push_back(static_cast<IStoreVar*>(row->target));
            break;
        case STORE_PORT_STR:
            list.adopt(new CStorePortStr(row->name, static_cast<std::string*>(row->target)));
            break;
        default:
            g_traceLog.printf("addStoreVars: bad row type %d\n", row->type);
            break;
        }
    }
}

void registerSettings(StoreVarList& list)
{
    // The names are the ones used in the store: after a rename, the value saved under the old name
    // is no longer found. Row order is the order in which load and save visit the variables.
    const StoreVarDescr table[] = {
        {STORE_INT, "linkSpeed", &linkSpeed, 0},
        {STORE_INT, "linkRetry", &linkRetry, 0},
        {STORE_INT, "linkUsbCom", &linkUsbCom, 0},
        {STORE_ATOMIC_INT, "optLang", &optLang, 0},
        {STORE_INT, "optSound", &optSound, 0},
        {STORE_INT, "optPrgConf", &optPrgConf, 0},
        {STORE_INT, "prefRadioSelectChip", &prefRadioSelectChip, 0},
        {STORE_INT, "prefCheckDevPresence", &prefCheckDevPresence, 0},
        {STORE_INT, "prefCheckIdents", &prefCheckIdents, 0},
        {STORE_INT, "prefVerify", &prefVerify, 0},
        {STORE_INT, "pref196Security", &pref196Security, 0},
        {STORE_INT, "optPersistentBlock", &optPersistentBlock, 0},
        {STORE_INT, "optAutoprogAdv", &optAutoprogAdv, 0},
        {STORE_INT, "optSeparateEepromLoad", &optSeparateEepromLoad, 0},
        {STORE_INT, "aprgErDev", &aprgErDev, 0},
        {STORE_INT, "aprgBlankCheck", &aprgBlankCheck, 0},
        {STORE_INT, "aprgReloadFile", &aprgReloadFile, 0},
        {STORE_INT, "aprgDataFitCheck", &aprgDataFitCheck, 0},
        {STORE_INT, "aprgProgram", &aprgProgram, 0},
        {STORE_INT, "aprgCmp", &aprgCmp, 0},
        {STORE_INT, "aprgCheckTest", &aprgCheckTest, 0},
        {STORE_INT, "aprgProtection", &aprgProtection, 0},
        {STORE_INT, "aprgEncrypt", &aprgEncrypt, 0},
        {STORE_INT, "aprgSecret", &aprgSecret, 0},
        {STORE_INT, "RegVersion", &RegVersion, 0},
        {STORE_INT, "UseJedecEditor", &UseJedecEditor, 0},
        {STORE_INT, "DontUseMouseSel", &DontUseMouseSel, 0},
        {STORE_INT, "SettingsFromFile", &SettingsFromFile, 0},
        {STORE_DATA, "frameRect", frameRect, sizeof frameRect},
        {STORE_OBJECT, nullptr, static_cast<IStoreVar*>(&getMainStyles()), 0},
        {STORE_OBJECT, nullptr, static_cast<IStoreVar*>(&getAddStyles()), 0},
        {STORE_STR, "linkPort", &linkPort, 0},
        {STORE_PORT_STR, "chipType", &chipType, 0},
        {STORE_DATA, "selectChipWndRect", selectChipWndRect, sizeof selectChipWndRect},
        {STORE_INT, "viewLogBar", &viewLogBar, 0},
        {STORE_END, nullptr, nullptr, 0},
    };
    addStoreVars(list, table);
}

// A linear search for the exact name. With duplicates the first entry wins, and the returned
// pointer still belongs to the list.
IStoreVar* findStoreVar(StoreVarList& list, const std::string& name)
{
    for (IStoreVar* var : list)
        if (var->getName() == name)
            return var;
    return nullptr;
}

void copyNamedValues(StoreVarList& source, StoreVarList& target)
{
    // Goes by name, not position: entries without a partner in target are skipped, and target
    // entries not named in source keep their values.
    for (IStoreVar* from : source)
        if (IStoreVar* to = findStoreVar(target, from->getName()))
            // A copy: source and target may be the same binding.
            to->fromString(std::string(from->toString()));
}

// --- backend access ---------------------------------------------------------

std::pair<std::string, std::string> splitValueName(const std::string& fullName)
{
    // Splits at the last backslash: "A\B\c" gives key "A\B" and name "c". A name without one gets
    // an empty key.
    std::size_t slash = fullName.rfind('\\');
    if (slash == std::string::npos)
        return {std::string(), fullName};
    return {fullName.substr(0, slash), fullName.substr(slash + 1)};
}

// An absent value stays distinct from an empty one, which lets load leave the variable alone. A
// value above maxBytes is shortened, not refused.
std::optional<std::string> readSetting(ISettingsBackend& backend, const std::string& key,
                                       const std::string& name, std::size_t maxBytes)
{
    std::optional<std::string> value = backend.read(key, name);
    if (value && value->size() > maxBytes)
        value->resize(utf8CutLength(*value, maxBytes));
    return value;
}

// Expects 16 bytes: left, top, right and bottom, four bytes each, lowest byte first. CE FF FF FF
// reads as -50.
WndRect decodeRect(const unsigned char* bytes)
{
    auto at = [bytes](int i) {
        const unsigned char* p = bytes + 4 * i;
        // Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more does
        // not shift into the sign of an int.
        uint32_t u = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
        return static_cast<int32_t>(u);
    };
    return WndRect{at(0), at(1), at(2), at(3)};
}

// The inverse of decodeRect. Shifting makes the result independent of the machine's byte order:
// 300 is stored as 2C 01 00 00.
void encodeRect(const WndRect& rect, unsigned char* bytes)
{
    const int32_t fields[4] = {rect.left, rect.top, rect.right, rect.bottom};
    for (int i = 0; i < 4; ++i) {
        uint32_t u = static_cast<uint32_t>(fields[i]);
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + b] = static_cast<unsigned char>(u >> (8 * b));
    }
}

// --- COptions ---------------------------------------------------------------

COptions::COptions(ISettingsBackend& settingsBackend) : backend(settingsBackend) {}

COptions::~COptions() = default;

int COptions::load(bool perPortOnly)
{
    std::optional<std::string> version = readSetting(backend, "", "RegVersion", kSettingReadCap);
    // A missing version counts like a wrong one. The stored values are removed and nothing is
    // loaded, so the variables keep what they hold, apart from RegVersion.
    if (!version || parseInt(version->c_str()) != 1) {
        resetRegistry();
        return 0;
    }
    for (IStoreVar* var : vars) {
        if (perPortOnly && !var->isPerPort())
            continue;
        auto [key, name] = splitValueName(var->getName());
        if (std::optional<std::string> value = readSetting(backend, key, name, kSettingReadCap))
            var->fromString(*value);
    }
    // A per-port reload leaves the recent devices and the action list as they are.
    if (!perPortOnly) {
        if (IRecentDeviceList* recent = hooks().recentDevices)
            recent->load(backend);
        loadAprgAdvList();
    }
    return 0;
}

int COptions::save()
{
    // Set before the loop, so that a listed RegVersion is written as 1; any other number would
    // make the next load wipe the store.
    RegVersion = 1;  // always stored as 1
    for (IStoreVar* var : vars) {
        auto [key, name] = splitValueName(var->getName());
        backend.write(key, name, var->toString());
    }
    if (IRecentDeviceList* recent = hooks().recentDevices)
        recent->save(backend);
    // Written before sync, so that the one sync below covers the variables, the recent devices and
    // this list.
    saveAprgAdvList();
    // Settings failures are not shown to the user.
    if (!backend.sync())
        g_traceLog.printf("COptions::save() sync failed\n");
    return 0;
}

void COptions::resetRegistry()
{
    g_traceLog.printf("Delete registry %s\n", "Ardo Ltd.\\Tavik Quillon");
    backend.removeTree("");
    // Changes the variable in memory only; the store has no version until the next save.
    RegVersion = 1;
}

int COptions::getString(const std::string& name, std::string& value)
{
    IStoreVar* var = findStoreVar(vars, name);
    if (!var)
        return -1;
    // value is written only when the name is found; after -1 it still holds what the caller put
    // there.
    value = var->toString();
    return 0;
}

int COptions::getInt(const std::string& name, int& value)
{
    IStoreVar* var = findStoreVar(vars, name);
    if (!var)
        return -1;
    // Goes through the text form, so it does not depend on the kind of variable behind the name.
    value = parseInt(var->toString().c_str());
    return 0;
}

// Rebuilds the list from comma-separated ids in their stored order. It is cleared first, so an
// absent setting gives an empty list.
void COptions::loadAprgAdvList()
{
    aprgAdvList.clear();
    std::optional<std::string> text = readSetting(backend, "", "aprgAdvList", kShortSettingReadCap);
    if (!text)
        return;
    for (const std::string& piece : strlist(*text, ",", true)) {
        int id = parseInt(piece.c_str());
        // With no factory installed every id yields null and is skipped like an unknown one.
        // Skipped ids are missing from the next save.
        IPrgCommand* command = hooks().createPrgCommand ? hooks().createPrgCommand(id) : nullptr;
        if (!command) {
            g_traceLog.printf("aprgAdvList: no action for id %d, skipped\n", id);
            continue;
        }
        aprgAdvList.push_back(command);
    }
}

void COptions::saveAprgAdvList()
{
    std::string text;
    for (IPrgCommand* command : aprgAdvList) {
        const PrgCommandDescr* descr = command->descriptor();
        if (!descr)
            continue;
        // Tests the text and not the position, so a first command without a descriptor leaves no
        // leading comma.
        if (!text.empty())
            text += ',';
        text += std::to_string(descr->id);
    }
    backend.write("", "aprgAdvList", text);
}

void COptions::setFrameRect(const WndRect& rect)
{
    encodeRect(rect, frameRect);
}

void COptions::getFrameRect(WndRect& rect)
{
    rect = decodeRect(frameRect);
    // Zero width means no usable rectangle was stored. The default is the desktop less 50 on each
    // side: 0,0,1920,1080 gives 50,50,1870,1030. It is encoded back, so later calls and save see
    // the same rectangle.
    if (rect.right == rect.left) {
        DesktopRect desk = hooks().desktopRect();
        rect = WndRect{desk.left + 50, desk.top + 50, desk.right - 50, desk.bottom - 50};
        encodeRect(rect, frameRect);
    }
}

unsigned char* COptions::getSelectChipWndRect()
{
    // The shared buffer itself, not a copy: what a caller writes there is what a registered list
    // saves.
    return selectChipWndRect;
}
