#pragma once
// The translation base lng.dat and the one lookup every shown text passes.

#include <string>

struct CWnd;  // a target window of the UI layer; null means the main frame

// 0, or -1 after showing "Lang data err: %s" when the file cannot be opened.
int loadLangData(const std::string& path);
// Parses the bytes of a translation base into the map (replacing it).
void loadLangDataFromBytes(const std::string& bytes);

// The translation of an English term: map-owned text or the argument itself,
// valid for the rest of the process.
const char* translate(const char* text);
std::string translate(const std::string& text);
const char* translateText(const char* text);
const char* translateOpt(const char* text, int* translated);
// The translation when its printf conversions equal the term's, else the
// term (with a trace): safe to use as a format.
const char* translateFormat(const char* format);

int getLanguage();
bool isRussian();
// Stores the language (-1 keeps it) and asks the target, or the main frame,
// to rebuild its interface (UM_REBUILD_UI, wParam = language).
void setLanguage(int lang, CWnd* target = nullptr);
void selectDevNameTable();

// Number of terms in the map.
std::size_t langTermCount();
// Empties the map (tests).
void resetLangState();
