// The option snapshot around the advanced dialog.
#include <gtest/gtest.h>

#include "autoprog/option_snapshot.h"
#include "devdb/config_desc.h"
#include "devdb/par_base.h"
#include "engine/engine_context.h"
#include "tests/devdb/devdb_fixture.h"

namespace {

// Each test gets its own copy of the device library in a temporary directory, with the
// configuration hooks installed before a chip is selected. The base fixture is set up first and
// torn down last, around the engine state reset here.
class OptionSnapshot : public DevdbTest {
protected:
    void SetUp() override
    {
        DevdbTest::SetUp();
        resetEngineContext();
        installConfigDescHooks();
        copyFixture(dir.path());
        loadLibrary(dir.path());
    }
    void TearDown() override
    {
        resetEngineContext();
        resetConfigDescState();
        DevdbTest::TearDown();
    }
    static std::string paramText()
    {
        std::string t;
        paramsToText(t, false);
        return t;
    }
    TempDir dir;
};

TEST_F(OptionSnapshot, ChipParametersConfigurationAndSecretComeBack)
{
    select("PIC16F84A");
    // Guards the write to the first byte on the next line.
    ASSERT_FALSE(devCtx().cfgBuf.empty());
    // 0x12 differs from the 0xFF of a newly allocated buffer, so finding it later proves a restore
    // and not just a new selection.
    devCtx().cfgBuf[0] = 0x12;
    engineCtx().secretSel.fill(0x5A);
    const int index = devCtx().devIndex;
    const std::string text = paramText();
    const std::vector<uint8_t> config = devCtx().cfgBuf;
    COptionSnapshot snapshot;
    snapshot.save();

    // What a run of the dialog changes.
    select("27C256");
    engineCtx().secretSel.fill(0);
    snapshot.restore();
    EXPECT_EQ(devCtx().devIndex, index);
    EXPECT_EQ(paramText(), text);
    EXPECT_EQ(devCtx().cfgBuf, config);
    EXPECT_EQ(engineCtx().secretSel[127], 0x5A);
    EXPECT_EQ(snapshot.devIndex(), index);
}

TEST_F(OptionSnapshot, RestoringABiggerChipGrowsTheMainBuffer)
{
    select("27C1024");
    COptionSnapshot snapshot;
    snapshot.save();
    select("27C256");  // the dialog's run took a 32 KB chip
    // 0x8004 is 32 KB plus 4 extra bytes, too small for the chip saved above.
    ASSERT_EQ(devCtx().mainBuf.size(), 0x8004u);
    snapshot.restore();
    DeviceContext& d = devCtx();
    EXPECT_EQ(d.devSize, 0x20000u);
    // The restored chip needs 0x20000 + 4 = 0x20004 bytes.
    EXPECT_GE(d.mainBuf.size(), d.devSize + 4);
    EXPECT_EQ(d.mainSize(), d.devSize);
    d.mainBuf[d.devSize - 1] = 0x77;
    EXPECT_EQ(d.mainBuf[d.devSize - 1], 0x77);
}

TEST_F(OptionSnapshot, ConfigurationOfAnotherSizeIsNotWrittenBack)
{
    select("PIC16F84A");
    COptionSnapshot snapshot;
    snapshot.save();
    const std::size_t size = devCtx().cfgBuf.size();
    // With both sizes at 0 the second save holds an empty configuration. Restoring selects the
    // chip again, which allocates its full buffer, and the sizes then differ, so the copy is
    // skipped.
    devCtx().cfgSize = 0;  // a saved copy that does not fit
    devCtx().cfgSize2 = 0;
    snapshot.save();
    snapshot.restore();
    EXPECT_EQ(devCtx().cfgBuf.size(), size);
    EXPECT_EQ(devCtx().cfgBuf[0], 0xFF);  // as allocated, not the empty copy
}

} // namespace
