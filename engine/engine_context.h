#pragma once
// The engine's process-wide state: the selections, the erase range, the
// ident table, the PLM difference-table font and the last command result.
// Used by one operation at a time; tests reset it.

#include <array>
#include <cstdint>
#include <memory>

#include "common/draw_list.h"
#include "common/font_spec.h"

constexpr std::size_t kSelectionSize = 128;
using Selection = std::array<uint8_t, kSelectionSize>;

struct EngineContext {
    EngineContext();

    Selection sectorSel{};      // sectors and boot blocks to erase
    Selection secretSel{};      // secret and lock bits
    Selection protectSel{};     // sectors or boot blocks to protect
    Selection configSel{};      // handed to the configuration write, never read
    Selection rangeEraseSel{};  // the range erase's block numbers (first, after last)

    // The erase range dialog's addresses; kept across chip changes.
    uint32_t eraseFrom = 0;
    uint32_t eraseTo = 0xFFFFF;

    // The selection the erase executor handed over last.
    uint8_t* eraseData = nullptr;
    // The secret dialog's copy of the secret selection.
    Selection secretCopy{};

    // The ident report's table, styled once.
    CUDrawList identTable;
    bool identStyled = false;
    FontSpec identFont;

    // The PLM difference table's font, made on first use.
    std::unique_ptr<FontSpec> plmFont;

    // Result of the last command that keeps it.
    int opResultCode = 0;
};

EngineContext& engineCtx();
// Everything back to its start value (tests).
void resetEngineContext();
