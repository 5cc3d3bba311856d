#pragma once
// Pieces every device operation shares: the areas chosen in the main
// frame, the progress scope, the editors' freeze, the progress total, the
// range clamp, the programming question and the table box.

#include <cstdint>
#include <string>
#include <vector>

#include "buffers/file_range.h"

class CUDrawList;
class IDataExch;

// The chip has an encrypt array or a second-memory area.
bool hasSecondSpace();
// The second memory is boot-code space rather than EEPROM.
bool isBootCodeSpace();
// "EEPROM" or "Bootcode space" (untranslated).
const char* secondSpaceWord();
// Bytes of the second memory's area in use (EEPROM or boot code).
uint32_t secondMemSize();
bool hasConfigArea();
bool isFuseMapPld();  // class above 8 without the PAL flag
bool isPalDev();      // class above 8 with the PAL flag
// The device name as UTF-8 ("" before the first selection).
std::string deviceNameUtf8();

// The areas the next operation covers: the "Process on:" boxes of the
// main frame (bit 2 main, bit 1 EEPROM or boot-code space, bit 0
// configuration); all three without a main window.
MemAreas getMemAreas();

// Opens the progress window for an operation and posts its close when it
// goes out of scope, on every path.
class OperationScope {
public:
    // Opens the window unless the program runs in console mode.
    explicit OperationScope(const char* title);
    // Unless a script runs: opens the window (window mode) and sets the
    // progress range from..to.
    OperationScope(long long from, long long to, const char* title, bool noCancel = false,
                   const char* text = nullptr);
    ~OperationScope();
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;
};

// Freezes both buffer editors while it lives.
class CFreezer {
public:
    CFreezer();
    ~CFreezer();
    CFreezer(const CFreezer&) = delete;
    CFreezer& operator=(const CFreezer&) = delete;
};

// The progress range of an operation over the chosen areas.
void setOpTotal(const MemAreas& areas);
// Makes a range absolute: -1 is the start or the end of the exchanger's
// view; a given from or to is shifted by the main start address; the
// result satisfies from <= to <= end.
void clampRange(IDataExch* exch, long& from, long& to);
// The programming question: 1 go on, 0 stop.
int confirmProgram();

// A table box: window mode sends UM_TABLE_BOX and returns the button (0
// without a main window); console mode prints the table, gang mode sends
// its lines as status lines; both answer with the box's first button.
int showDrawList(const std::string& title, const CUDrawList& list, unsigned flags);
// The table as text lines: the title when not empty, then one line per row.
std::vector<std::string> drawListLines(const std::string& title, const CUDrawList& list);
// The record of UM_TABLE_BOX.
struct TableBoxRecord {
    std::string title;
    const CUDrawList* list = nullptr;
    unsigned flags = 0;
};

// Posts the progress window's close (UM_PROGRESS_SHOW 0).
void postOpEnd();
// Prints one console line.
void conPrint(const std::string& text);
