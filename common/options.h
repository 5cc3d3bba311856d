#pragma once
// The settings store: the registration of every persistent setting, and
// COptions, which loads and saves the bindings through a settings backend.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/prg_command.h"
#include "common/store_var.h"
#include "common/strings.h"

class ISettingsBackend;

// Registration row types.
enum : int {
    STORE_END = -1,        // ends a table
    STORE_INT = 0,         // CStoreInt over int
    STORE_STR = 1,         // CStoreStr
    STORE_DATA = 2,        // CStoreData of size bytes
    STORE_OBJECT = 3,      // the IStoreVar given as target; name is null
    STORE_PORT_STR = 4,    // CStorePortStr
    STORE_ATOMIC_INT = 5,  // CStoreInt over std::atomic<int>
};

struct StoreVarDescr {
    int type;
    const char* name;
    void* target;
    int size;
};

// The bindings of one store or dialog, in registration order.  It owns the
// bindings it created; STORE_OBJECT rows stay their owner's.
class StoreVarList : public std::vector<IStoreVar*> {
public:
    StoreVarList() = default;
    ~StoreVarList();
    StoreVarList(const StoreVarList&) = delete;
    StoreVarList& operator=(const StoreVarList&) = delete;
    StoreVarList(StoreVarList&& other) noexcept;
    StoreVarList& operator=(StoreVarList&& other) noexcept;

    // Appends a binding the list deletes with itself.
    void adopt(IStoreVar* var);

private:
    void deleteOwned();
    std::vector<IStoreVar*> owned;
};

void addStoreVars(StoreVarList& list, const StoreVarDescr* table);
// The bindings of every persistent setting.
void registerSettings(StoreVarList& list);
// The first binding whose name equals name exactly, or null.
IStoreVar* findStoreVar(StoreVarList& list, const std::string& name);
// Each target binding named like a source binding reads the source's text.
void copyNamedValues(StoreVarList& source, StoreVarList& target);

// Read limits in bytes; longer values are cut on a UTF-8 boundary.
constexpr std::size_t kSettingReadCap = 511;
constexpr std::size_t kShortSettingReadCap = 255;  // "aprgAdvList", recent-chip values

// "subkey\name" -> {"subkey", "name"}; a name without a backslash -> {"", name}.
std::pair<std::string, std::string> splitValueName(const std::string& fullName);
// A stored value cut to at most maxBytes; none when it is missing.
std::optional<std::string> readSetting(ISettingsBackend& backend, const std::string& key,
                                       const std::string& name, std::size_t maxBytes);

// The recently selected devices; installed in hooks().recentDevices by the
// chip selection, loaded and saved with the other settings.
class IRecentDeviceList {
public:
    virtual ~IRecentDeviceList() = default;
    virtual void load(ISettingsBackend& backend) = 0;
    virtual void save(ISettingsBackend& backend) = 0;
};

struct WndRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The 16-byte stored image: four little-endian int32 left, top, right, bottom.
WndRect decodeRect(const unsigned char* bytes);
void encodeRect(const WndRect& rect, unsigned char* bytes);

class COptions {
public:
    explicit COptions(ISettingsBackend& backend);
    virtual ~COptions();
    COptions(const COptions&) = delete;
    COptions& operator=(const COptions&) = delete;

    StoreVarList& getVars() { return vars; }

    // Reads the bindings (with perPortOnly only the per-port ones); a store
    // without RegVersion 1 is wiped and everything keeps its default.
    int load(bool perPortOnly);
    int save();
    // Deletes the whole stored tree; RegVersion becomes 1.
    void resetRegistry();

    int getString(const std::string& name, std::string& value);
    int getInt(const std::string& name, int& value);
    void setFrom(StoreVarList& list) { copyNamedValues(list, vars); }
    void copyTo(StoreVarList& list) { copyNamedValues(vars, list); }

    ptrlist<IPrgCommand>& getAprgAdvList() { return aprgAdvList; }

    void setFrameRect(const WndRect& rect);
    // The stored frame rectangle; when its width is 0 it first becomes the
    // desktop deflated by 50 on every side.
    void getFrameRect(WndRect& rect);
    // The chip-selection window's stored rectangle, 16 bytes (see decodeRect).
    unsigned char* getSelectChipWndRect();

private:
    void loadAprgAdvList();
    void saveAprgAdvList();

    ISettingsBackend& backend;
    StoreVarList vars;
    ptrlist<IPrgCommand> aprgAdvList;
};
