// PLD and PLM transfers against the simulator.

#include "engine/pld_ops.h"
#include "engine/plm_ops.h"

#include "buffers/fuse_map.h"
#include "buffers/pld_setup.h"
#include "engine/compare.h"
#include "engine/device_ops.h"
#include "engine/transfers.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/trace_capture.h"

using namespace enginetest;

namespace {

using Lines = std::vector<std::string>;

// Runs PLD and PLM transfers in both directions and checks the simulator's memory, the requests
// and the reports. PLD tests set single fuses, which the transfers map to bytes of an image,
// skipping blocks without fuses. PLM tests work on a table of two input planes, outputs and a
// polarity byte, moved in four blocks. Tests that call readPld(), plmProgram() or plmReadCompare()
// directly call TIP_ADDR(-1) first, while the whole-device functions are called without it.
class PldOps : public EngineTest {
protected:
    std::vector<uint8_t>& image() { return devCtx().fuseMap; }
};

TEST_F(PldOps, ProgramSendsValueMaskPairsAtTwiceTheAddress)
{
    use("pld-seg");
    setFuse(1, 3);     // byte 3, bit 0
    setFuse(1, 515);   // byte 3, bit 1
    setFuse(1, 1536);  // kind 0xA0: byte 1536, bit 0
    std::string title;
    // Each image byte becomes two bytes on the wire, so 128 image bytes fill a 256-byte request
    // and block 1 goes to address 256. Byte 3 therefore lands at offsets 6 and 7. Of the 16 blocks
    // in 2048 bytes, two hold no fuse, leaving 14.
    ASSERT_EQ(writeMain(0, 2048, title), 0);
    EXPECT_EQ(title, "Write PLD");
    const auto writes = requests(true, 0);
    ASSERT_EQ(writes.size(), 14u);  // blocks of 128; 1792..2047 hold no fuse
    EXPECT_EQ(writes[0].pa, 0u);
    EXPECT_EQ(writes[1].pa, 256u);
    EXPECT_EQ(writes[0].len, 256u);
    EXPECT_EQ(writes[0].data[6], 0x03);  // byte 3: value
    EXPECT_EQ(writes[0].data[7], 0x03);  // byte 3: mask
    EXPECT_EQ(device().pld[3], 0x03);
    EXPECT_EQ(device().pld[1536], 0x01);
    // writeMain() only hands back the title; it writes no result line itself.
    EXPECT_EQ(resultLines(), Lines{});
}

TEST_F(PldOps, ReadSkipsBlocksWithoutFusesButCountsTheirProgress)
{
    use("pld-seg");
    // Bytes 1792..2047 hold no fuse in this layout.
    std::vector<int> percents;
    hooks().ReportProgress = [&](int p) {
        percents.push_back(p);
        return 0;
    };
    // Bit 1 of byte 3 is fuse 515 and bit 0 is fuse 3, so 0x02 must set the first and leave the
    // second clear.
    device().pld[3] = 0x02;
    device().pld[1536] = 0x01;
    ASSERT_EQ(TIP_ADDR(-1), 0);
    ASSERT_EQ(readPld(), 0);
    EXPECT_EQ(requests(false, 0).size(), 7u);  // 8 blocks of 256, the last one empty
    // The skipped block still counts, otherwise the display would stop short of 100.
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(getFuse(515) != 0, true);
    EXPECT_EQ(getFuse(3), 0);
    EXPECT_NE(getFuse(1536), 0);
    EXPECT_TRUE(poolFull());
}

TEST_F(PldOps, BlankCheckStopsAtTheFirstProgrammedFuse)
{
    use("pld-seg");
    ASSERT_EQ(blankCheck(), 0);
    EXPECT_EQ(requests(false, 0xA0).size(), 7u);
    ui.clear();
    // A blank fuse reads 0 here, so a single set bit is enough to fail, and the box gives the
    // image address of the byte.
    device().pld[0x300] = 0x01;
    EXPECT_EQ(blankCheck(), -1);
    EXPECT_EQ(shown("box"), (Lines{" Device not blank \nAddress:000300 Need:00 Device:01"}));
    EXPECT_EQ(resultLines(), (Lines{"Blank check:-1"}));
    EXPECT_TRUE(poolFull());
}

TEST_F(PldOps, CompareFindsDifferencesAndReportsThem)
{
    use("pld-seg");
    setFuse(1, 10);
    // The page shows once the blocks are 512 bytes past the difference.
    tableAnswers = {IDYES, IDOK};
    // Fuse 10 is bit 0 of byte 10, hence the row "00000A 01 00" with the buffer first and the
    // device second. The result line carries the number of differences, but the function returns
    // -1.
    EXPECT_EQ(compareDevice(-1, -1), -1);
    EXPECT_EQ(resultLines(), (Lines{"Compare PLD:1"}));
    const Lines tables = shown("table");
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_NE(tables[0].find("00000A 01 00"), std::string::npos);
    EXPECT_NE(tables[0].find("1 difference's:"), std::string::npos);
    EXPECT_NE(tables[1].find("Total of 1 differences found"), std::string::npos);

    ui.clear();
    device().pld[10] = 0x01;
    EXPECT_EQ(compareDevice(-1, -1), 0);
    EXPECT_EQ(shown("box"), (Lines{"No difference found"}));
}

// A PLD whose fuses the device cannot take: the whole-device fit fails.
TEST_F(PldOps, DataFitOfAPldIsReallyChecked)
{
    use("pld-seg");
    device().pld[20] = 0x01;  // programmed on the device, blank in the buffer
    EXPECT_EQ(dataFitCheckDevice(), -1);
    EXPECT_EQ(shown("box"), (Lines{" Device not blank \nAddress:000014 Need:00 Device:01"}));
    ui.clear();
    // With the same fuse programmed in the buffer the device's set bit is wanted, so the data
    // fits. The check fails only for a bit the device has and the buffer lacks.
    setFuse(1, 20);
    EXPECT_EQ(dataFitCheckDevice(), 0);
    EXPECT_EQ(shown("box"), (Lines{"        OK                     "}));
}

// A layout that places no fuse in the image moves nothing: every transfer
// fails with a clear error instead of "ok".
TEST_F(PldOps, ALayoutThatMapsNoFuseFailsEveryTransfer)
{
    use("pld-seg");
    setFuse(1, 3);
    fillPldUser(1, 0);  // no image bit belongs to a fuse
    // The capture must exist before the transfers run, because the message is looked for only
    // after the loop.
    TraceCapture trace;
    struct Case {
        const char* name;
        std::function<int()> run;
        Lines result;
    } cases[] = {
        {"program", [] { return programDevice(-1, -1); }, {"Write PLD:-1"}},
        {"read", [] { return readDevice(-1, -1); }, {"Read PLD:-1"}},
        {"compare", [] { return compareDevice(-1, -1); }, {"Compare PLD:-1"}},
        {"blank check", [] { return blankCheck(); }, {"Blank check:-1"}},
        {"data fit", [] { return dataFitCheckDevice(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        port->written.clear();
        EXPECT_EQ(c.run(), -1);
        EXPECT_EQ(shown("box"), (Lines{"The device's fuse layout maps no fuse"}));
        // Only the data and blank-check sub-codes are required to be absent; preparation requests
        // may still have been sent.
        EXPECT_TRUE(requests(true, 0).empty() && requests(false, 0).empty() && requests(false, 0xA0).empty());
        EXPECT_TRUE(poolFull());
        EXPECT_EQ(resultLines(), c.result);
    }
    EXPECT_NE(trace.text().find("pld: the fuse layout places none of the 2048 fuses in the 2048-byte image"),
              std::string::npos);
}

TEST_F(PldOps, Mode3RoundTripThroughTheDevice)
{
    use("pld-m3");
    const uint32_t fuses[] = {0, 89, 7040, 28160, 28171, 28930, 29360, 29423};
    for (uint32_t f : fuses)
        setFuse(1, f);
    std::string title;
    ASSERT_EQ(writeMain(0, 10240, title), 0);
    const auto writes = requests(true, 0);
    ASSERT_FALSE(writes.empty());
    EXPECT_LE(writes.front().len, 240u);
    for (uint32_t f : fuses)
        EXPECT_NE(getFuse(f), 0) << "decoded after the write " << f;
    fillPldUser(0, 0);
    ASSERT_EQ(TIP_ADDR(-1), 0);
    ASSERT_EQ(readPld(), 0);
    for (uint32_t f : fuses)
        EXPECT_NE(getFuse(f), 0) << f;
    // 28929 is next to the programmed 28930, and neither it nor 28183 was set. Zeros here show
    // that decoding does not spill into other fuses.
    EXPECT_EQ(getFuse(28929), 0);
    EXPECT_EQ(getFuse(28183), 0);
}

class PlmOps : public EngineTest {
protected:
    void SetUp() override
    {
        // The base set-up must run first, since use() works on the simulator the fixture provides.
        EngineTest::SetUp();
        use("plm");
    }
    void deviceLine(int line, uint16_t a, uint16_t b, uint8_t o)
    {
        auto& plm = device().plm;
        plm[2 * line] = static_cast<uint8_t>(a);
        plm[2 * line + 1] = static_cast<uint8_t>(a >> 8);
        plm[256 + 2 * line] = static_cast<uint8_t>(b);
        plm[256 + 2 * line + 1] = static_cast<uint8_t>(b >> 8);
        plm[512 + line] = o;
    }
};

TEST_F(PlmOps, ProgramAllZeroSendsTheFourBlocksInOrder)
{
    ASSERT_EQ(TIP_ADDR(-1), 0);
    ASSERT_EQ(plmProgram(), 0);
    const auto writes = requests(true, 0);
    ASSERT_EQ(writes.size(), 4u);
    // Zero data is sent and not skipped; 192 digits are the 96 bytes of 48 lines. The polarity
    // byte goes last, alone at 0x400.
    EXPECT_EQ(writes[0].line(), "W sub=00 pa=000000 len=96 " + std::string(192, '0'));
    EXPECT_EQ(writes[1].pa, 256u);
    EXPECT_EQ(writes[2].pa, 512u);
    EXPECT_EQ(writes[2].len, 48u);
    EXPECT_EQ(writes[3].line(), "W sub=00 pa=000400 len=1 00");
}

TEST_F(PlmOps, ReadStoresTheDeviceTable)
{
    deviceLine(5, 0x8001, 0x0001, 0x5A);
    device().plm[1024] = 0x81;
    std::string title;
    ASSERT_EQ(readDevice(-1, -1), 0);
    EXPECT_EQ(resultLines(), (Lines{"Read PLM:0"}));
    EXPECT_EQ(plmGetRow(5), 0x8001);
    EXPECT_EQ(plmGetRow(kPlmRowPlaneB + 5), 0x0001);
    EXPECT_EQ(plmGetRow(kPlmRowOutputs + 5), 0x5A);
    EXPECT_EQ(plmGetRow(kPlmRowPolarity), 0x81);
}

TEST_F(PlmOps, CompareShowsOneBoxPerDifferingLine)
{
    plmSetRow(3, 0x0001);
    plmSetRow(kPlmRowOutputs + 10, 0x01);
    ASSERT_EQ(TIP_ADDR(-1), 0);
    // The odd start value shows that the count is set by the call and not added to.
    int count = -5;
    EXPECT_EQ(plmReadCompare(count, 1), 2);
    EXPECT_EQ(count, 2);
    const Lines tables = shown("table");
    ASSERT_EQ(tables.size(), 2u);
    // Bit 0 is the rightmost column, so 0x0001 shows as a single H at the end. The number in each
    // box is the running total, not the count for that line.
    EXPECT_EQ(tables[0], "1 difference's found\n \n Buf.:03  ...............H  AAAAAAAA  \n"
                         " PLM :03  ................  AAAAAAAA  \n");
    EXPECT_NE(tables[1].find("2 difference's found"), std::string::npos);
    EXPECT_NE(tables[1].find(" Buf.:10 "), std::string::npos);
    EXPECT_EQ(tableFlags[0], static_cast<unsigned>(MB_OKCANCEL));
    EXPECT_EQ(errorTones(), 1);
    EXPECT_EQ(requests(false, 0).size(), 4u);
}

TEST_F(PlmOps, CancelReturnsAtOnceWithoutThePolarity)
{
    plmSetRow(3, 0x0001);
    plmSetRow(10, 0x0001);
    tableAnswers = {IDCANCEL};
    ASSERT_EQ(TIP_ADDR(-1), 0);
    int count = 0;
    EXPECT_EQ(plmReadCompare(count, 1), 1);
    EXPECT_EQ(shown("table").size(), 1u);
    EXPECT_EQ(requests(false, 0).size(), 3u);
    EXPECT_EQ(errorTones(), 0);
}

TEST_F(PlmOps, PolarityAloneCountsWithoutABox)
{
    device().plm[1024] = 0x01;
    ASSERT_EQ(TIP_ADDR(-1), 0);
    int count = 0;
    // The polarity byte belongs to no line, so its difference goes into the count and the tone
    // only.
    EXPECT_EQ(plmReadCompare(count, 1), 1);
    EXPECT_TRUE(shown("table").empty());
    EXPECT_EQ(errorTones(), 1);
}

TEST_F(PlmOps, FitAllowsClearBitsOverSetOnes)
{
    plmSetRow(4, 0x00FF);
    deviceLine(4, 0x000F, 0, 0);  // the device has fewer bits: fits
    ASSERT_EQ(TIP_ADDR(-1), 0);
    int count = 0;
    EXPECT_EQ(plmReadCompare(count, 2), 0);
    // 0x0100 lies outside the buffer's 0x00FF, so it cannot be cleared by programming and counts
    // as one misfit. The earlier 0x000F was a subset and passed.
    deviceLine(4, 0x0100, 0, 0);  // a bit set on the device, clear in the buffer
    EXPECT_EQ(plmReadCompare(count, 2), 1);
    EXPECT_EQ(plmGetRow(4), 0x00FF);  // the buffer is not changed
    EXPECT_EQ(plmCheckRow(4, 0x00FF, 1, 0xFFFF), 0);
    // Bit 8 differs, but the mask 0x00FF leaves it out of the comparison.
    EXPECT_EQ(plmCheckRow(4, 0x01FF, 1, 0x00FF), 0);
    // Mode 7 is neither compare (1) nor fit (2), so even a differing row gives 0.
    EXPECT_EQ(plmCheckRow(4, 0, 7, 0xFFFF), 0);
}

TEST_F(PlmOps, CompareDeviceFailsOnDifferences)
{
    plmSetRow(kPlmRowOutputs + 1, 0x80);
    EXPECT_EQ(compareDevice(-1, -1), -1);
    EXPECT_EQ(resultLines(), (Lines{"Compare PLM:1"}));
    EXPECT_TRUE(shown("box").empty());  // no "No difference found"
    ui.clear();
    plmSetRow(kPlmRowOutputs + 1, 0);
    EXPECT_EQ(compareDevice(-1, -1), 0);
    EXPECT_EQ(shown("box"), (Lines{"No difference found"}));
}

} // namespace
