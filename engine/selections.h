#pragma once
// Erase, protection and secret selections: the 128-byte bit selections,
// the executors that apply them, and the editors that build the dialog
// rows from the device's description.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/dialog_runner.h"

// A view on one 128-byte selection with a saved copy for Cancel.
class CBitSelection {
public:
    void attach(uint8_t* target) { m_target = target; }
    uint8_t* target() const { return m_target; }
    void selectAll(bool on);
    void setBit(unsigned i, bool value);
    bool getBit(unsigned i) const;
    void save();
    void restore();

private:
    uint8_t* m_target = nullptr;
    uint8_t m_saved[128] = {};
};

class IEraseExec {
public:
    virtual ~IEraseExec() = default;
    // Applies the selection; 0.
    virtual int accept(int count) = 0;
    // Applies to the whole chip; 0.
    virtual int acceptAll() = 0;
    // The selection the editor shows.
    virtual CBitSelection& selection(int kind) = 0;
};

class EraseExec : public IEraseExec {
public:
    int accept(int count) override;
    int acceptAll() override { return 0; }
    // The range-erase selection for erase kind 0x40, the sector selection
    // for 0x20, 0x60 and 0x80, nothing otherwise.
    CBitSelection& selection(int kind) override;

private:
    CBitSelection m_selection;
};

class CProtExec : public IEraseExec {
public:
    int accept(int count) override;
    int acceptAll() override;
    CBitSelection& selection(int kind) override;

private:
    CBitSelection m_selection;
};

class CSecrExec : public IEraseExec {
public:
    int accept(int count) override;
    int acceptAll() override;
    CBitSelection& selection(int kind) override;

private:
    CBitSelection m_selection;
};

EraseExec& eraseExec();
CProtExec& protExec();
CSecrExec& secrExec();

// The erase with the data the erase executor handed over; kept in opResultCode.
void doErase();

// Every selection to 0xFF; for the range erase (kind 0x40) its selection
// starts 00 FF 00 00 (first block 0, block after the last 0xFF).
void resetSelections(int eraseKind);

void editEraseParams(IEraseExec& exec);
void editProtectParams(IEraseExec& exec);
void editSecretParams(IEraseExec& exec);
bool hasEraseParams();
void formatEraseAddr(int which, std::string& text);
// Moves from (0) or to (1) by 0x10000, up for direction >= 0; a step that
// would leave the device or cross the other end is undone.  True when it moved.
bool stepEraseAddr(int which, int direction);
// Check-box rows from the device's sector-size list: false (no rows) when
// the device has no resou or resod block.
bool sectorRows(const std::vector<std::string>& names, std::vector<SelectionRow>& rows);

// The secret dialog's helpers.
void keepSecretCopy();
void restoreSecretCopy();
bool testSecretBit(unsigned i);
void setSelectionBit(uint8_t* selection, unsigned i, bool on);
