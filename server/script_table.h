#pragma once
// Script assignments (serial number -> script path) and their ini file form.

#include <map>
#include <string>

using ScriptTable = std::map<unsigned, std::string>;
// Serial number -> port name ("COM3", "USB0"), as the scan reported them.
using ScanTable = std::map<unsigned, std::string>;

// The ini handler: "entry" keys of section "Entries" become table entries;
// everything else is skipped.  Never stops the reading.
int scriptEntryHandler(ScriptTable& table, const std::string& section, const std::string& key,
                       const std::string& value);

// readIni of path into table: 0, -1 or -2 as readIni.
int readScriptTable(const std::string& path, ScriptTable& table);

// "[Entries]\n" and one "entry=%u;%s\n" per entry with a script path.
std::string formatScriptTable(const ScriptTable& table);

// Decimal serial number; false for anything that is not one.
bool parseSerial(const std::string& text, unsigned& serial);

// The part of a path after its last "/" or "\".
std::string scriptFileName(const std::string& path);
