/*
 * Writes the device list as an HTML page built from the named sections of a text template.
 * writeHtmlList() builds the index, loads the template and opens the output, then writeHtmlBody()
 * walks the index and emits each piece through writeHtmlSection(). Index, sections and output
 * stream are shared through devdbCtx(), so they must be set up in that order before the body is
 * written.
 */
#include "devdb/html_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "common/lang.h"
#include "common/messages.h"
#include "devdb/devdb_context.h"
#include "devdb/device_list.h"

namespace {

DevdbContext& ctx() { return devdbCtx(); }

std::string nameOr(const char* name) { return name ? name : ""; }

// Recognises the joint group by its exact name; the page leaves it out, as its devices would
// repeat those of the single groups.
bool isAll(const char* name) { return name && std::strcmp(name, "ALL") == 0; }

struct Column {
    std::string type;
    std::vector<std::string> manufs;
};

// The search goes on behind the inserted text, so a replacement that contains the marker can't
// loop forever. The searched text must not be empty.
void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

} // namespace

// A line opens a section when its first word is wholly bracketed: "[h03]" starts "h03". A marker
// such as "[%p0]" must therefore not stand alone as a line's first word. Other lines are kept with
// their indentation and line end; blank lines, those starting with ';' and those before the first
// section are skipped.
void parseHtmlTemplate(FILE* stream, std::map<std::string, std::string>& sections)
{
    std::string* current = nullptr;
    char buf[10000];
    while (std::fgets(buf, sizeof buf, stream)) {
        strlist words(buf, " \t\r\n", true);
        if (words.empty())
            continue;
        const std::string& first = words[0];
        const std::size_t close = first.find(']');
        if (first[0] == '[' && close == first.size() - 1) {
            current = &sections[first.substr(1, first.size() - 2)];
            current->clear();  // a later section of the same name wins
            continue;
        }
        if (first[0] == ';' || !current)
            continue;
        *current += buf;
    }
}

int readHtmlTemplate()
{
    FILE* f = std::fopen(kHtmlTemplate, "r");
    if (!f)
        return -1;
    parseHtmlTemplate(f, ctx().htmlSections);
    std::fclose(f);
    return 0;
}

// Parameter i replaces every "[%p<i>]" in the section, so the first one fills "[%p0]". A section
// absent from the template throws, which writeHtmlList() turns into a report.
void writeHtmlSection(const char* name, const strlist& params)
{
    auto it = ctx().htmlSections.find(name);
    if (it == ctx().htmlSections.end()) {
        std::string text = "Section \"";
        text += name;
        text += "\" not found in ";
        text += kHtmlTemplate;
        throw std::runtime_error(text);
    }
    std::string text = it->second;
    for (std::size_t i = 0; i < params.size(); ++i) {
        char marker[32];
        std::snprintf(marker, sizeof marker, "[%%p%d]", static_cast<int>(i));
        replaceAll(text, marker, params[i]);
    }
    if (FILE* out = ctx().htmlOut)
        std::fputs(text.c_str(), out);
}

// Writes a table with one column per type, then the devices of each type and manufacturer. HTML
// tables go row by row but the index goes by type, so the columns are collected first.
void writeHtmlBody()
{
    const DeviceListIndex& index = ctx().htmlIndex;
    std::vector<Column> columns;
    std::size_t rows = 0;
    for (const auto& [type, manufs] : index) {
        const char* typeName = getGroupName(1, type);
        if (isAll(typeName))
            continue;
        Column column{nameOr(typeName), {}};
        for (const auto& entry : manufs) {
            const char* manufName = getGroupName(0, entry.first);
            if (!isAll(manufName))
                column.manufs.push_back(nameOr(manufName));
        }
        rows = std::max(rows, column.manufs.size());
        columns.push_back(std::move(column));
    }

    writeHtmlSection("h02");
    for (const Column& column : columns) {
        strlist params;
        params.push_back(column.type);
        params.push_back(column.manufs.empty() ? std::string() : column.manufs.front());
        writeHtmlSection("h03", params);
    }
    writeHtmlSection("h11");

    for (std::size_t r = 0; r < rows; ++r) {
        writeHtmlSection("h04");
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const bool odd = (c % 2) != 0;
            // Shorter columns are padded with empty cells: with 3 and 1 manufacturers there are 3
            // rows, and the second column is padded in the last two. Odd columns use their own
            // sections.
            if (r < columns[c].manufs.size()) {
                strlist params;
                params.push_back(columns[c].type);
                params.push_back(columns[c].manufs[r]);
                writeHtmlSection(odd ? "h06" : "h05", params);
            } else {
                writeHtmlSection(odd ? "h13" : "h07");
            }
        }
        writeHtmlSection("h11");
    }
    writeHtmlSection("h14");

    for (const auto& [type, manufs] : index) {
        const char* typeName = getGroupName(1, type);
        if (isAll(typeName))
            continue;
        for (const auto& [manuf, devices] : manufs) {
            const char* manufName = getGroupName(0, manuf);
            if (isAll(manufName))
                continue;
            strlist head;
            head.push_back(nameOr(typeName));
            head.push_back(nameOr(manufName));
            writeHtmlSection("h08", head);
            // Five devices fill a row. With 7, h09 opens rows at k = 0 and 5, h15 separates
            // neighbours within a row, and h11 closes after k = 4 and 6.
            for (std::size_t k = 0; k < devices.size(); ++k) {
                const bool more = k + 1 < devices.size();
                if (k % 5 == 0)
                    writeHtmlSection("h09");
                strlist name;
                name.push_back(devNameOf(*devices[k]));
                writeHtmlSection("h10", name);
                if (k % 5 != 4 && more)
                    writeHtmlSection("h15");
                if ((k % 5 == 4 && more) || !more)
                    writeHtmlSection("h11");
            }
            writeHtmlSection("h12");
        }
    }
}

// Returns the count from buildDeviceListIndex(), or an error result if the template, the output
// file or a section is missing.
int writeHtmlList(const std::string& model)
{
    // The model names the output file: nothing but the two models may reach the path.
    if (model != "401" && model != "505")
        return -1;
    DevdbContext& c = ctx();
    c.htmlIndex.clear();
    const int count = buildDeviceListIndex(c.htmlIndex, 3);

    // The template first: a missing one must not truncate the old list.
    if (readHtmlTemplate() != 0)
        return Report(-1, REPORT_ERROR, translateFormat("File %s not found"), kHtmlTemplate);
    char path[64];
    std::snprintf(path, sizeof path, "%s%s.%s", "html/ardolist", model.c_str(), "htm");
    c.htmlOut = std::fopen(path, "w");
    if (!c.htmlOut)
        return Report(-1, REPORT_ERROR, translateFormat("Please create dir html and place %s file"), kHtmlTemplate);

    int result = count;
    // Catching here makes sure the file is closed and htmlOut reset even when a section is
    // missing.
    try {
        writeHtmlSection("h01");
        writeHtmlBody();
    } catch (const std::exception& e) {
        result = Report(-1, REPORT_ERROR, "%s", e.what());
    }
    std::fclose(c.htmlOut);
    c.htmlOut = nullptr;
    return result;
}
