#pragma once
// The chip selection's information panel as a drawn table, and the table of
// manufacturer logos.

#include <map>
#include <string>
#include <vector>

#include "devdb/param_rows.h"

class CUDrawList;

struct ChipPanelData {
    std::string name;             // as stored (CP1251)
    std::vector<uint8_t> idents;  // the descriptor's ident bytes: count, then the bytes
    std::vector<ParamRow> params;
    std::string ext;              // as stored
    int format = 1;
};

// The green name row, a blank row, the ident row (a count of at least 2 and
// not 255, at most 10 bytes), one Name | Value | Meas row per parameter and
// the two file rows.  Texts in UTF-8.
void buildChipPanel(CUDrawList& list, const ChipPanelData& data);
// The panel of the current device (devIndex, descriptor, parameters, record).
ChipPanelData currentChipPanel();

// Manufacturer name -> logo image index; filled once per process.
extern std::map<std::string, int> g_logoTable;
extern const char* const kLogoNames[45];
void fillLogoTable();
// The logo of a manufacturer, or -1 with the trace "Image not found %s\n".
int logoIndex(const std::string& manufacturer);
