#pragma once
// The calls from the device database into layers above it: the main frame,
// the command layer's per-device reset, the PLM set-up, the programmer model,
// the engine's ident block and the document's file range.  The defaults
// behave as if those layers were not there yet.

#include <cstdint>
#include <functional>
#include <vector>

#include "buffers/file_range.h"

constexpr unsigned WM_COMMAND = 0x0111;
constexpr unsigned kCmdSetViewWidths = 1085;

// The main frame as the chip selection sees it.  The default goes through
// the foundation's postMainFrame / sendMainFrame hooks.
class MainFrameSink {
public:
    virtual ~MainFrameSink() = default;
    virtual bool hasMainWindow();
    virtual bool hasAreaToolBar();
    // The "Process on:" check boxes; areas stay unchanged without the tool bar.
    virtual void getMemAreas(MemAreas& areas);
    // UM_SHOW_MEM_AREAS with the areas.
    virtual void showMemAreas(const MemAreas& areas);
    // WM_COMMAND with the command id, posted.
    virtual void postCommand(unsigned id);
};

// The engine's 40-byte ident block and whether it is valid (by default
// the buffers' deviceBlocks()).
struct IdentBlockView {
    const uint8_t* bytes = nullptr;
    bool valid = false;
};

struct DevdbHooks {
    MainFrameSink* mainFrame = nullptr;  // null: the default sink
    std::function<void()> perDeviceReset;
    std::function<void()> plmInit;
    // 1 the QM-401, 0 the QM-505.
    std::function<int()> programmerModel;
    // Grows the main buffer (tests make it throw std::bad_alloc); null: resize.
    std::function<void(std::vector<uint8_t>& buf, std::size_t size)> resizeMainBuf;
    std::function<IdentBlockView()> identBlock;
    std::function<void()> clearIdentValid;
    // The first byte of the device-ID row an AutoId voltage came from.
    std::function<void(uint8_t)> pldIdentRow;
    // The main file range that a chip change resets, or null.
    std::function<FileRange*()> mainFileRange;
};

DevdbHooks& devdbHooks();
MainFrameSink& mainFrameSink();
void resetDevdbHooks();

// Installs setActiveNameSet as selectDevNameTable and the recent-chip list.
void installDevdbHooks();
