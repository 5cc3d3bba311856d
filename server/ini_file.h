#pragma once
// The gang server's ini reader: sections, "key=value" lines and ";" comments.

#include <functional>
#include <string>

// (section, key, value, comment, location "path[line]"); non-zero stops the reading.
using IniHandler = std::function<int(const std::string& section, const std::string& key,
                                     const std::string& value, const std::string& comment,
                                     const std::string& location)>;

// 0 when the file was read to its end, -1 when the handler stopped it, -2
// when the file cannot be opened (traced as "Config file %s not found").
int readIni(const std::string& path, const IniHandler& handler);
