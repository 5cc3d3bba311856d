#pragma once
// The HTML device list: a page assembled from the named sections of
// "html/html.ini" (relative to the current directory).

#include <cstdio>
#include <map>
#include <string>

#include "common/strings.h"

constexpr const char* kHtmlTemplate = "html/html.ini";

// 0, or -1 when the template cannot be opened.
int readHtmlTemplate();
// Parses template text into the sections (tests and the fuzzer).
void parseHtmlTemplate(FILE* stream, std::map<std::string, std::string>& sections);
// Writes a section with "[%pN]" replaced by parameter N; throws
// std::runtime_error for a missing section.
void writeHtmlSection(const char* name, const strlist& params = {});
void writeHtmlBody();
// model "401" or "505": the device count, or -1.
int writeHtmlList(const std::string& model);
