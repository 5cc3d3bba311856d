/*
 * Reads an ini file line by line and calls the handler for each "key=value" line with the section
 * and comment in force, until the file ends or the handler returns non-zero.
 */
#include "server/ini_file.h"

#include <cstdio>
#include <fstream>

#include "server/server_trace.h"

namespace {

std::string trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

} // namespace

int readIni(const std::string& path, const IniHandler& handler)
{
    // Binary mode leaves the carriage returns of Windows files in place; trimmed takes them off.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        serverTrace().printf("Config file %s not found\n", path.c_str());
        return -2;
    }
    std::string section;
    std::string comment;
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        std::string line = trimmed(raw);
        if (line.empty())
            continue;
        if (line[0] == ';') {
            // A later comment line replaces an earlier one. Blank lines and section lines keep it,
            // and the next key uses it up.
            comment = trimmed(line.substr(1));
            continue;
        }
        if (line[0] == '[') {
            std::size_t close = line.find(']');
            if (close != std::string::npos)
                section = trimmed(line.substr(1, close - 1));
            continue;
        }
        // Splits at the first "=", so "a = b=c" gives the key "a" and the value "b=c".
        std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        char location[64];
        std::snprintf(location, sizeof location, "[%d]", lineNo);
        int stop = handler(section, trimmed(line.substr(0, eq)), trimmed(line.substr(eq + 1)), comment,
                           path + location);
        comment.clear();
        if (stop != 0)
            return -1;
    }
    return 0;
}
