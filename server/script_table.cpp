/*
 * Turns script assignments into a map and back into ini text. readScriptTable passes each ini item
 * to scriptEntryHandler, which splits the value at semicolons and lets parseSerial read the first
 * piece as the map key. formatScriptTable writes the entries in ascending serial order, because
 * the map is sorted.
 */
#include "server/script_table.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "common/strings.h"
#include "server/ini_file.h"

bool parseSerial(const std::string& text, unsigned& serial)
{
    // strtoul would accept a sign and wrap "-5" round to a huge number.
    const char* start = skipBlanks(text.c_str());
    if (!std::isdigit(static_cast<unsigned char>(*start)))
        return false;
    errno = 0;
    char* end = nullptr;
    unsigned long value = std::strtoul(start, &end, 10);
    // Where unsigned long is 64 bits, 4294967296 raises no ERANGE, so the comparison with UINT_MAX
    // is what rejects it. On failure serial keeps its old value.
    if (errno == ERANGE || value > UINT_MAX)
        return false;
    serial = static_cast<unsigned>(value);
    return true;
}

int scriptEntryHandler(ScriptTable& table, const std::string& section, const std::string& key,
                       const std::string& value)
{
    if (section != "Entries" || key != "entry")
        return 0;
    strlist pieces(value, ";", true);
    unsigned serial = 0;
    if (pieces.empty() || !parseSerial(pieces[0], serial))
        return 0;
    // A repeated serial replaces the earlier entry. Without a second piece the path is empty, and
    // formatScriptTable leaves such entries out.
    table[serial] = pieces.size() > 1 ? pieces[1] : std::string();
    return 0;
}

int readScriptTable(const std::string& path, ScriptTable& table)
{
    return readIni(path, [&table](const std::string& section, const std::string& key, const std::string& value,
                                  const std::string&, const std::string&) {
        return scriptEntryHandler(table, section, key, value);
    });
}

std::string formatScriptTable(const ScriptTable& table)
{
    std::string text = "[Entries]\n";
    for (const auto& [serial, path] : table) {
        if (path.empty())
            continue;
        char head[32];
        std::snprintf(head, sizeof head, "entry=%u;", serial);
        text += head;
        text += path;
        text += '\n';
    }
    return text;
}

std::string scriptFileName(const std::string& path)
{
    // With no separator the whole path is the name; "dir/" gives an empty name.
    std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}
