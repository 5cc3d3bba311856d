#pragma once
// The fuse-map editor without its window: one decimal digit per fuse, the
// cell index being the fuse number, and its own copy and paste of fuses.

#include <cstdint>
#include <string>
#include <vector>

#include "editors/hex_core.h"

// The fuse editors' in-memory copy: fuse k of the copy is bit k % 8 of
// byte k / 8.  A fresh store holds nothing.
class FuseCopyStore {
public:
    void save(int64_t from, int64_t to);
    // Writes the stored fuses from at while below size.
    void paste(int64_t at, int64_t size) const;
    uint32_t count() const { return copiedCount; }

private:
    uint32_t copiedCount = 0;
    std::vector<uint8_t> copiedBits;
};

// Empties the clipboard's transfer file, so that a hex paste after a fuse
// copy writes nothing rather than an older block.
void truncateTransferFile(const std::string& fileName);

class JedecEditorCore : public HexEditorCore {
public:
    JedecEditorCore();

    void onTabKey() override;
    int64_t drawCharColumn(HexLine& line, int64_t cell, int64_t x, int64_t y, int64_t byteAddr) override;
    int64_t drawCells(HexLine& line, int64_t cell, int64_t& x, int64_t y) override;
    void resetFormats() override;
    void enterChar(char ch) override;
    int64_t lineWidth() const override;
    int saveRange(const std::string& fileName, int64_t first, int64_t last) override;
    int loadFile(const std::string& fileName, int64_t addr) override;
    bool isValidChar(int key) const override;

    const FuseCopyStore& copyStore() const { return copied; }

private:
    FuseCopyStore copied;
};

// Cells per line of the fuse editors: twice the fuse-row value, which reads
// as 20 when the library gives 0.
int fuseCellsPerLine();
