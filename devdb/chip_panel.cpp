/*
 * Builds a chip's information panel in two steps: currentChipPanel gathers the current device's
 * data into a plain struct, and buildChipPanel turns such a struct into table rows, converting the
 * stored name and extension to UTF-8 on the way. Beside it, a map leads from manufacturer names to
 * logo numbers; logoIndex finds entries only after fillLogoTable has run.
 */
#include "devdb/chip_panel.h"

#include <algorithm>
#include <cstdio>

#include "buffers/device_context.h"
#include "common/draw_list.h"
#include "common/lang.h"
#include "common/trace_log.h"
#include "devdb/dev_library.h"
#include "devdb/devdb_context.h"
#include "devdb/ext_base.h"
#include "devdb/name_case.h"
#include "platform/codepage.h"

std::map<std::string, int> g_logoTable;

const char* const kLogoNames[45] = {
    "Altera", "AMD", "ASD", "Atmel", "Catalyst", "Dallas", "Eon", "Samsung", "Fairchild Semiconductor", "Hyundai",
    "Fujitsu", "Hitachi", "Holtek", "Hynix Semiconductor Inc.", "Intel", "ITT", "Macronix", "Microchip Technology",
    "Micron", "Mitsubishi Electric", "Mosel vitelic", "National Semiconductor", "NEC", "Philips", "PMC", "Rohm",
    "SANYO", "Siemens", "SST", "STM (SGS-Thomson)", "Temic semiconductors", "Tesla", "Texas", "Toshiba", "Winbond",
    "Xicor", "MEGAWIN", "Xilinx", "Asahi Kasei", "Amic Technology", "Motorola", "Tavix", "Russia", "SyncMOS",
    "Spansion"};

void fillLogoTable()
{
    // The position in kLogoNames is the image number, so inserting or reordering names shifts the
    // logos of those behind. A second call just stores the same numbers again.
    for (int i = 0; i < 45; ++i)
        g_logoTable[kLogoNames[i]] = i;
}

int logoIndex(const std::string& manufacturer)
{
    const auto it = g_logoTable.find(manufacturer);
    if (it == g_logoTable.end()) {
        g_traceLog.printf("Image not found %s\n", manufacturer.c_str());
        return -1;
    }
    return it->second;
}

void buildChipPanel(CUDrawList& list, const ChipPanelData& data)
{
    list.clear();
    list.addRow(new CUCellRow(("           " + cp1251ToUtf8(data.name)).c_str(), false));
    list.setCellTextColor(0, 0, 0x006E00);  // RGB(0, 110, 0)
    list.setCellAlign(0, 0, 4);
    list.addBlankRow();
    if (!data.idents.empty()) {
        const int count = data.idents[0];
        if (count >= 2 && count != 255) {
            std::string text = translate(std::string("Idents: "));
            // Three limits apply: the stated count, the ten bytes the row shows, and the bytes
            // really held behind the count byte. A count of 12 with 10 bytes held shows 10.
            const int shown = std::min({count, 10, static_cast<int>(data.idents.size()) - 1});
            char hex[4];
            for (int i = 0; i < shown; ++i) {
                std::snprintf(hex, sizeof hex, "%02X", data.idents[static_cast<std::size_t>(i) + 1]);
                if (i)
                    text += ' ';
                text += hex;
            }
            list.addRow(new CUCellRow(text.c_str(), false));
        }
    }
    for (const ParamRow& p : data.params) {
        list.addRow(new CUCellRow(p.name.c_str(), p.value.c_str(), p.meas.c_str()));
        // The row just added is the last one, hence the count less one as its index.
        list.setCellAlign(list.getRowCount() - 1, 1, 5);
    }
    const std::string ext = cp1251ToUtf8(upcase1251(data.ext));
    list.addRow(new CUCellRow(translate(std::string("File extension")).c_str(), ext.c_str()));
    list.setCellAlign(list.getRowCount() - 1, 1, 5);
    list.addRow(new CUCellRow(translate(std::string("File format")).c_str(), formatName(data.format)));
    list.setCellAlign(list.getRowCount() - 1, 1, 5);
}

ChipPanelData currentChipPanel()
{
    ChipPanelData data;
    if (const char* name = devCtx().devName)
        data.name = name;
    const DevDescr& d = devdbCtx().lib.descr;
    const int count = d.identCountRaw();
    const uint8_t* info = d.identInfo();
    const int bytes = std::min(count, 10);
    // The count byte is always copied, unclipped, because buildChipPanel decides by it whether to
    // show the row. A count of 3 copies 4 bytes, 12 copies 11, and 255 copies the count byte
    // alone.
    data.idents.assign(info, info + 1 + (count == 255 ? 0 : bytes));
    data.params = buildParamRows();
    getExtRecord()->getFile(data.ext, data.format);
    return data;
}
