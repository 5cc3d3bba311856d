/*
 * Finds the file of an installed font by the start of its name, over an imitation of registry
 * value enumeration. A non-null key makes enumFontValue take a sorted snapshot from fontconfig,
 * null keys then step through it, and a call with three nulls frees it. getFontFile runs this
 * whole sequence itself. The position and the snapshot are shared by the process, so one
 * enumeration must finish before another starts. A separate table maps Windows version numbers to
 * a name and a code.
 */
#include "ui/font_files.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <utility>
#include <vector>

#include "common/utf8_cut.h"

namespace ui {

WinVersion winVersionOf(unsigned platform, unsigned major, unsigned minor, unsigned build)
{
    // Windows 95 and 98 put the major and minor version in the build's high word: 0x040A07CE
    // becomes 0x07CE, which is 1998 and with minor 10 gives Windows 98.
    build &= 0xFFFF;
    if (platform == 1 && major == 4) {
        if (minor < 10) {
            // A build below 950 matches none of these tests and drops through to the unknown
            // result at the end.
            if (build == 950)
                return {"Windows 95", 1};
            if (build >= 951 && build <= 1080)
                return {"Windows 95 SP1", 2};
            if (build >= 1081)
                return {"Windows 95 OSR2", 3};
        }
        if (minor == 10) {
            if (build == 1998)
                return {"Windows 98", 4};
            if (build >= 1999 && build <= 2182)
                return {"Windows 98 SP1", 5};
            if (build >= 2183)
                return {"Windows 98 SE", 6};
        }
        if (minor == 90)
            return {"Windows ME", 7};
    }
    if (platform == 2) {
        if (major == 3 && minor == 51)
            return {"Windows NT 3.51", 101};
        if (major == 4 && minor == 0)
            return {"Windows NT 4", 102};
        if (major == 5 && minor == 0)
            return {"Windows 2000", 103};
        if (major == 5 && (minor == 1 || minor == 2))
            return {"Windows XP", 104};
    }
    if (platform == 3)
        return {"Windows CE", 201};
    return {"unknown Windows version", 0};
}

}  // namespace ui

namespace {

constexpr int kNoMoreItems = 259;

void copyCut(const std::string& text, char* out, int size)
{
    if (!out || size <= 0)
        return;
    // One byte is held back for the terminator, so a buffer of 64 takes at most 63 bytes of text.
    // Size 0 has returned above; size - 1 would otherwise wrap to a huge limit.
    const std::size_t n = utf8CutLength(text, static_cast<std::size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

struct FontEnumeration {
    bool open = false;
    std::size_t next = 0;
    std::vector<std::pair<std::string, std::string>> values;  // name, file
};

FontEnumeration& enumeration()
{
    static FontEnumeration e;
    return e;
}

std::vector<std::pair<std::string, std::string>> snapshotFonts()
{
    std::vector<std::pair<std::string, std::string>> values;
    // This loads a configuration of its own, released below, so the snapshot reflects the fonts
    // installed now and leaves fontconfig's current configuration alone.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return values;
    // An empty pattern matches every font; the object set names the properties to be returned for
    // each.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, nullptr);
    if (FcFontSet* set = FcFontList(config, pattern, objects)) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* family = nullptr;
            FcChar8* style = nullptr;
            FcChar8* file = nullptr;
            // A font without a family or file is skipped, while a missing style only leaves the
            // name shorter.
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch ||
                FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                continue;
            // The strings belong to the font set and are copied before it is destroyed. Family
            // "DejaVu Sans" with style "Bold" becomes "DejaVu Sans Bold".
            std::string name = reinterpret_cast<const char*>(family);
            if (FcPatternGetString(set->fonts[i], FC_STYLE, 0, &style) == FcResultMatch)
                name += std::string(" ") + reinterpret_cast<const char*>(style);
            values.emplace_back(std::move(name), reinterpret_cast<const char*>(file));
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    // Sorting by name, then file, makes the first match in getFontFile independent of the order
    // fontconfig lists fonts in.
    std::sort(values.begin(), values.end());
    return values;
}

}  // namespace

int getWinVer(char* name, int size, int* code)
{
    // No Windows version can be read on this system.
    copyCut("unknown Windows version", name, size);
    if (code)
        *code = 0;
    return 0;
}

int enumFontValue(const char* subkey, std::string* name, std::string* data)
{
    FontEnumeration& e = enumeration();
    // Assigning a fresh object closes the enumeration and drops the snapshot; stepping on after
    // that returns kNoMoreItems.
    if (!subkey && !name && !data) {
        e = FontEnumeration{};
        return 0;
    }
    // Only whether the key is null matters here, not its text. The same call goes on to return the
    // first value, so a caller must not skip a result after opening.
    if (subkey) {
        e.values = snapshotFonts();
        e.next = 0;
        e.open = true;
    }
    if (!e.open || e.next >= e.values.size())
        return kNoMoreItems;
    const auto& [valueName, file] = e.values[e.next++];
    if (name)
        *name = valueName;
    if (data)
        *data = file;
    return 0;
}

int getFontFile(const char* font, char* display, int displaySize, char* file, int fileSize)
{
    if (!font || !*font || !display || !file)
        return 0;
    int code = 0;
    char version[64];
    getWinVer(version, sizeof version, &code);
    // getWinVer reports code 0, so the second key is the one passed; codes 101 to 199 are the NT
    // family in winVersionOf.
    const char* key = code >= 101 && code <= 199 ? "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"
                                                 : "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";
    const std::size_t length = std::strlen(font);
    std::string name, data;
    int found = 0;
    for (int r = enumFontValue(key, &name, &data); r == 0; r = enumFontValue(nullptr, &name, &data)) {
        // A prefix is enough and ASCII case is ignored: "dejavu" matches "DejaVu Sans Bold". The
        // first such name in byte order wins.
        if (name.size() >= length && strncasecmp(name.c_str(), font, length) == 0) {
            copyCut(name, display, displaySize);
            copyCut(data, file, fileSize);
            found = 1;
            break;
        }
    }
    // Reached with or without a match, because leaving the loop early would otherwise keep the
    // snapshot in memory.
    enumFontValue(nullptr, nullptr, nullptr);
    return found;
}
