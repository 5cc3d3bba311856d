#pragma once
// The calls from the buffers into layers above them: the PLD and PLM set-up,
// the engine, the main frame, the document manager, the extension base and
// the configuration set-up.  Each upper layer installs its own; the defaults
// behave as if that layer were not there yet.

#include <cstdint>
#include <functional>
#include <string>

#include "buffers/file_range.h"

class CUDrawList;

// Where a fuse lives in the fuse buffer.
struct FuseAddr {
    uint32_t byteIndex = 0;
    uint8_t mask = 0;
};

struct BufferHooks {
    // Fuse number -> byte index and mask (PLD / PLM set-up).  Default: linear,
    // fuse n in bit n % 8 of byte n / 8.
    std::function<FuseAddr(uint32_t fuse)> fuseAddress;
    // Fills the image half of a PLD's fuse map with a byte (0x00 or 0xFF).
    std::function<void(uint8_t value)> pldFill;
    // The PLD user-area set-up that follows every fuse-map allocation.
    std::function<void()> pldUserAreaSetup;
    // The PLM table reset and its line command.
    std::function<void()> plmReset;
    std::function<int(int cmd, uint32_t addr, uint32_t arg)> plmLineCommand;

    // The engine's single request: cm 0 read, 0x80 write; 0 or -1.
    std::function<int(uint32_t pa, uint8_t cm, uint8_t sub, uint8_t* buf, uint32_t len)> request;

    // Main frame: whether the main window exists; its area check boxes;
    // its table box (title, table, message-box flags) -> the button.
    std::function<bool()> hasMainWindow;
    std::function<void(const MemAreas& found)> setFoundAreas;
    std::function<int(const std::string& title, const CUDrawList& table, unsigned flags)> showTableBox;

    // Document manager: its load/save options, or null before it exists.
    std::function<const FileRange*()> docOptions;

    // Extension base: the current chip's default file extension.
    std::function<std::string()> defaultExtension;

    // Configuration set-up: allocates cfgBuf; 0, or non-zero when out of memory.
    std::function<int()> allocConfigBuffer;
};

BufferHooks& bufferHooks();
void resetBufferHooks();

// The device context and the buffer hooks back to their start values (tests).
void resetBuffersState();
