/*
 * Remembers a file extension, a format and memory areas per chip in the context's map, and moves
 * them between that map, the main frame's check boxes and the model's text file. A chip without an
 * entry is answered with defaults built from its description, so lookups by getExtRecord always
 * have a result. Changes stay in memory until saveExtBase rewrites the whole file; the exit and
 * parameter saves both go through it, after first bringing the areas up to date.
 */
#include "devdb/ext_base.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "buffers/device_context.h"
#include "common/atomic_file.h"
#include "common/hooks.h"
#include "common/lang.h"
#include "common/strings.h"
#include "devdb/devdb_context.h"
#include "devdb/devdb_hooks.h"
#include "devdb/name_case.h"
#include "devdb/par_base.h"

namespace {

DevdbContext& ctx() { return devdbCtx(); }

// Without a programmerModel hook the model counts as 1, which selects qm401.ext.
int currentModel() { return devdbHooks().programmerModel ? devdbHooks().programmerModel() : 1; }

// The main frame's "Process on:" check boxes; all set without a main window.
MemAreas checkBoxes()
{
    MemAreas areas;
    mainFrameSink().getMemAreas(areas);
    return areas;
}

// std::_Exit runs no destructors or exit handlers and need not flush streams, so stdout and stderr
// are flushed by hand first.
[[noreturn]] void extBaseFatal()
{
    hooks().showBox(translate("Extension Data Base Error"), 0);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

ExtRecord chipDefaults(const DevDescr& descr, const MemAreas& areas)
{
    const std::string ext = descr.ext();
    return ExtRecord(ext, defaultFormatForExt(ext), areas);
}

} // namespace

ExtRecord::ExtRecord(const std::string& extIn, int formatIn, const MemAreas& areas) : ext(extIn), format(formatIn)
{
    setAreas(areas);
}

ExtRecord::ExtRecord(const std::string& text) { fromText(text); }

// The flags are written main, EEPROM, config, which is not the order of the fields in the class:
// hex, format 1, with only the EEPROM area off becomes "hex:1:1:0:1". Keep the order in step with
// fromText.
std::string ExtRecord::toText() const
{
    char buf[64];
    std::snprintf(buf, sizeof buf, ":%d:%d:%d:%d", format, static_cast<int>(isMain), static_cast<int>(isEeprom),
                  static_cast<int>(isConfig));
    return ext + buf;
}

void ExtRecord::fromText(const std::string& text)
{
    strlist fields(text, ":", false);
    if (fields.size() > 0)
        ext = fields[0];
    if (fields.size() > 1)
        format = parseInt(fields[1].c_str());
    if (fields.size() > 2)
        isMain = fields[2] == "1";
    if (fields.size() > 3)
        isEeprom = fields[3] == "1";
    if (fields.size() > 4)
        isConfig = fields[4] == "1";
}

void ExtRecord::getFile(std::string& extOut, int& formatOut) const
{
    extOut = ext;
    formatOut = format;
}

void ExtRecord::setFile(const std::string& extIn, int formatIn)
{
    ext = extIn;
    format = formatIn;
}

void ExtRecord::setAreas(const MemAreas& areas)
{
    isMain = areas.isMain;
    isConfig = areas.isConfig;
    isEeprom = areas.isEeprom;
}

MemAreas ExtRecord::getAreas() const
{
    MemAreas areas;
    areas.isMain = isMain != 0;
    areas.isConfig = isConfig != 0;
    areas.isEeprom = isEeprom != 0;
    return areas;
}

std::string getExtFileName(int model)
{
    const char* name = model == 1 ? "qm401.ext" : "qm505.ext";
    const std::string& dir = ctx().libDir;
    return dir.empty() ? std::string(name) : dir + "/" + name;
}

// Adds to the map without clearing it, and a repeated key takes the later line. An empty stream is
// accepted as an empty base; a wrong header returns false before anything is added.
bool parseExtBase(FILE* stream, ExtBaseMap& map)
{
    char buf[10000];
    if (std::fgets(buf, sizeof buf, stream)) {
        // Cutting at the first CR or LF lets the header match with either kind of line end.
        buf[std::strcspn(buf, "\r\n")] = 0;
        if (std::strcmp(buf, kExtBaseHeader) != 0)
            return false;
    }
    while (std::fgets(buf, sizeof buf, stream)) {
        strlist parts(buf, ";\r\n", true);
        if (parts.size() < 2)
            continue;
        map[parts[0]] = ExtRecord(parts[1]);
    }
    return true;
}

void loadExtBase()
{
    FILE* f = std::fopen(getExtFileName(currentModel()).c_str(), "r");
    if (!f)
        return;
    const bool ok = parseExtBase(f, ctx().extBase);
    std::fclose(f);
    if (!ok)
        extBaseFatal();
}

bool saveExtBase(const ExtBaseMap& map)
{
    // The whole text is built before the file is opened, and a short write is discarded rather
    // than committed, so the model's file is replaced only by a complete one.
    std::string text = std::string(kExtBaseHeader) + "\n";
    for (const auto& [key, record] : map)
        text += key + ";" + record.toText() + "\n";
    AtomicFileWriter writer;
    FILE* out = writer.open(getExtFileName(currentModel()));
    if (!out)
        return false;
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
        writer.discard();
        return false;
    }
    return writer.commit();
}

bool saveExtBase() { return saveExtBase(ctx().extBase); }

// The pointer leads into the map itself, so changes through it are kept, and it is valid until
// that entry is erased.
ExtRecord* findExtRecord(int i)
{
    const std::string key = chipDisplayName(i);
    if (key.empty())
        return nullptr;
    auto it = ctx().extBase.find(key);
    return it == ctx().extBase.end() ? nullptr : &it->second;
}

// The defaults live in statics that are filled again on later calls, so a caller should copy what
// it needs instead of holding the pointer.
const ExtRecord* getExtRecord()
{
    static ExtRecord noChip;
    static ExtRecord chipDefault;
    if (devCtx().devIndex == -1) {
        noChip = ExtRecord("hex", 1, checkBoxes());
        return &noChip;
    }
    if (const ExtRecord* record = findExtRecord(-1))
        return record;
    chipDefault = chipDefaults(ctx().lib.descr, checkBoxes());
    return &chipDefault;
}

int defaultFormatForExt(const std::string& ext)
{
    // Lower-casing first makes the match independent of case: "HEX" gives 1, "Jed" 4, "bin" 0.
    const std::string e = downcase1251(ext);
    if (e == "hex" || e == "a90" || e == "s90")
        return 1;
    if (e == "jed")
        return 4;
    if (e == "pof")
        return 3;
    return 0;
}

void updateExtRecord(const std::string& ext, int format, bool storeAreas)
{
    if (format == -1)
        return;
    const std::string key = chipDisplayName(-1);
    if (key.empty())
        return;
    // The chip's own extension with format 1 needs no entry, so an existing one is erased,
    // together with its areas.
    if (equalsNoCase1251(ext, ctx().lib.descr.ext()) && format == 1) {
        ctx().extBase.erase(key);
        return;
    }
    setResendRequest(true);
    MemAreas areas;
    if (storeAreas)
        areas = checkBoxes();
    else if (const ExtRecord* found = findExtRecord(-1))
        areas = found->getAreas();
    ctx().extBase[key] = ExtRecord(downcase1251(ext), format, areas);
}

void storeChipAreas(int i)
{
    if (!devRecordAt(i))
        return;
    const std::string key = chipDisplayName(i);
    ExtRecord record;
    if (const ExtRecord* found = findExtRecord(i)) {
        record = *found;
    } else {
        // A chip without a record keeps its own defaults, not the current chip's.
        DevDescr descr;
        peekDevDescr(i, descr);
        record = chipDefaults(descr, MemAreas{});
    }
    // The areas start from the record, and the check boxes are read only when both the main window
    // and its area tool bar exist.
    MemAreas areas = record.getAreas();
    MainFrameSink& sink = mainFrameSink();
    if (sink.hasMainWindow() && sink.hasAreaToolBar())
        sink.getMemAreas(areas);
    record.setAreas(areas);
    ctx().extBase[key] = record;
}

void sendChipAreas()
{
    const ExtRecord* record = findExtRecord(-1);
    MemAreas areas = record ? record->getAreas() : MemAreas{};
    mainFrameSink().showMemAreas(areas);
}

// Writes nothing unless save is set and the parameters are marked as changed; callers must set
// that mark beforehand. With storeAreas the current chip's existing record takes the check boxes
// first, but no record is created for it.
void storeChipExt(bool save, bool storeAreas)
{
    if (!save || !paramsChanged())
        return;
    if (ExtRecord* record = storeAreas ? findExtRecord(-1) : nullptr) {
        MemAreas areas = record->getAreas();
        mainFrameSink().getMemAreas(areas);
        record->setAreas(areas);
    }
    saveExtBase();
    saveParFile();
}

void saveChipExt(bool storeAreas) { storeChipExt(true, storeAreas); }

void saveOnExit()
{
    if (paramsChanged())
        saveParFile();
    // The areas must reach the map before saveExtBase writes it. The extension base is written
    // even when the parameters are unchanged.
    storeChipAreas(devCtx().devIndex);
    saveExtBase();
    if (!ctx().clipboardFile.empty())
        std::remove(ctx().clipboardFile.c_str());
}

void removeExtRecord(int i)
{
    const std::string key = chipDisplayName(i);
    if (!key.empty())
        ctx().extBase.erase(key);
}

void setExtRecord(int i, const ExtRecord& record)
{
    const std::string key = chipDisplayName(i);
    if (!key.empty())
        ctx().extBase[key] = record;
}

void setClipboardTransferFile(const std::string& path) { ctx().clipboardFile = path; }
