#pragma once
// Fuse-map and PLM devices for the fuse editors' cores, over 8 x 16 metrics.

#include <gtest/gtest.h>

#include "buffers/buffer_hooks.h"
#include "buffers/device_context.h"
#include "buffers/fuse_map.h"
#include "buffers/plm_table.h"
#include "hex_fixture.h"

class FuseEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetBuffersState();
        resetPlmState();
        installPlmHooks();
    }
    void TearDown() override
    {
        resetPlmState();
        resetBuffersState();
    }
    // A PLD of n clear fuses with the default linear fuse address.
    static void pld(uint32_t n, uint32_t fuseRow)
    {
        DeviceContext& d = devCtx();
        d.devClass = 10;
        d.fuseCount = static_cast<uint16_t>(n);
        d.fuseRow = fuseRow;
        d.fuseMap.assign(n / 8 + 1, 0);
    }
    static void plm()
    {
        devCtx().devClass = 8;
        devCtx().ensurePlmTable();
        plmInit();
    }
    void open(HexEditorCore& ed, IDataExch* ex)
    {
        ed.attach(ex, &styles, &measurer);
        ed.setClientSize(1200, 18 * 10);
        ed.takeEffects();
    }

    FixedMeasurer measurer;
    CStyles styles{"testStyles"};
};
