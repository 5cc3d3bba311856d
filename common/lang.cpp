#include "common/lang.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>
#include <vector>

#include "common/hooks.h"
#include "common/settings_vars.h"
#include "common/trace_log.h"
#include "common/um_codes.h"

namespace {

// Filled once at start-up, before any other thread runs; read-only afterwards.
std::map<std::string, std::string, std::less<>> g_langMap;

// fgets into a 65536-byte buffer: a longer line comes in pieces of this size.
constexpr std::size_t kLinePiece = 65535;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// One quoted token of the piece [pos, end).  The first character after the
// blanks stands for the opening quote whatever it is; the token ends at the
// first unescaped quote or at the end of the piece.  Never reads past end.
std::string readToken(const std::string_view piece, std::size_t& pos)
{
    std::string token;
    const std::size_t end = piece.size();
    while (pos < end && isBlank(piece[pos]))
        ++pos;
    if (pos >= end)
        return token;
    ++pos;  // the opening quote
    while (pos < end) {
        const std::size_t stop = std::min(piece.find_first_of("\"\\", pos), end);
        token.append(piece.substr(pos, stop - pos));
        pos = stop;
        if (pos >= end)
            break;
        if (piece[pos] == '"') {
            ++pos;
            break;
        }
        if (pos + 1 >= end) {  // a backslash at the very end escapes nothing
            ++pos;
            break;
        }
        switch (piece[pos + 1]) {
        case '"': token += '"'; break;
        case 'n': token += '\n'; break;
        case 't': token += '\t'; break;
        default: break;  // dropped together with the backslash
        }
        pos += 2;
    }
    return token;
}

void parseLine(std::string_view piece, std::map<std::string, std::string, std::less<>>& map)
{
    // The line is read as a C string: a NUL byte ends it.
    if (const auto nul = piece.find('\0'); nul != std::string_view::npos)
        piece = piece.substr(0, nul);
    std::size_t pos = 0;
    std::string term = readToken(piece, pos);
    if (term.empty())
        return;  // translate never looks up an empty text
    map[std::move(term)] = readToken(piece, pos);
}

const std::string* lookup(std::string_view term)
{
    const auto it = g_langMap.find(term);
    return it == g_langMap.end() ? nullptr : &it->second;
}

// Whether the text needs a lookup at all: a language and a non-empty map.
bool translating() { return getLanguage() != 0 && !g_langMap.empty(); }

// The conversion specifications of a printf format, each as written from '%'
// to its conversion character; "%%" is no conversion.
std::vector<std::string_view> conversions(std::string_view format)
{
    static constexpr std::string_view kModifiers = "0123456789-+ #'.*$hlLqjzt";
    std::vector<std::string_view> conversions;
    std::size_t pos = 0;
    while ((pos = format.find('%', pos)) != std::string_view::npos) {
        if (pos + 1 < format.size() && format[pos + 1] == '%') {
            pos += 2;
            continue;
        }
        std::size_t end = pos + 1;
        while (end < format.size() && kModifiers.find(format[end]) != std::string_view::npos)
            ++end;
        if (end < format.size())
            ++end;  // the conversion character
        conversions.push_back(format.substr(pos, end - pos));
        pos = end;
    }
    return conversions;
}

} // namespace

void loadLangDataFromBytes(const std::string& bytes)
{
    // Text mode: a CR before an LF is dropped.
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        std::size_t cr = bytes.find("\r\n", pos);
        if (cr == std::string::npos)
            cr = bytes.size();
        text.append(bytes, pos, cr - pos);
        pos = cr + 1;  // at the LF
    }

    std::map<std::string, std::string, std::less<>> map;
    const std::string_view all(text);
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t len = all.size() - start;
        const std::size_t lf = all.find('\n', start);
        if (lf != std::string_view::npos)
            len = lf - start + 1;  // the LF belongs to the line
        if (len > kLinePiece)
            len = kLinePiece;
        parseLine(all.substr(start, len), map);
        start += len;
    }
    g_langMap = std::move(map);
}

int loadLangData(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::string bytes;
    bool ok = file != nullptr;
    if (file) {
        char buffer[65536];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.append(buffer, got);
        ok = !std::ferror(file);  // a directory opens but does not read
        std::fclose(file);
    }
    if (!ok) {
        hooks().showBox("Lang data err: " + path, 0);
        return -1;
    }
    loadLangDataFromBytes(bytes);
    return 0;
}

const char* translate(const char* text)
{
    if (text == nullptr || *text == '\0' || !translating())
        return text;
    if (const std::string* found = lookup(text))
        return found->c_str();
    g_traceLog.printf("untranslated term: \"%s\"\n", text);
    return text;
}

std::string translate(const std::string& text)
{
    if (text.empty() || !translating())
        return text;
    if (const std::string* found = lookup(text))
        return *found;
    g_traceLog.printf("untranslated term: \"%s\"\n", text.c_str());
    return text;
}

const char* translateText(const char* text) { return translate(text); }

const char* translateOpt(const char* text, int* translated)
{
    const bool on = getLanguage() != 0;
    if (translated)
        *translated = on ? 1 : 0;
    return on ? translate(text) : text;
}

const char* translateFormat(const char* format)
{
    const char* translated = translate(format);
    if (translated == format)
        return format;
    if (conversions(translated) == conversions(format))
        return translated;
    g_traceLog.printf("bad translated format: \"%s\"\n", translated);
    return format;
}

int getLanguage() { return optLang.load(); }

bool isRussian() { return getLanguage() == 1; }

void setLanguage(int lang, CWnd* target)
{
    if (lang != -1)
        optLang.store(lang);
    const auto language = static_cast<uintptr_t>(getLanguage());
    if (target != nullptr) {
        if (hooks().sendToWindow)
            hooks().sendToWindow(target, UM_REBUILD_UI, language, 0);
    } else if (hooks().sendMainFrame) {
        hooks().sendMainFrame(UM_REBUILD_UI, language, 0);
    }
}

void selectDevNameTable()
{
    if (hooks().selectDevNameTable)
        hooks().selectDevNameTable();
}

std::size_t langTermCount() { return g_langMap.size(); }

void resetLangState() { g_langMap.clear(); }
