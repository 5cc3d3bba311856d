// Whole-device operations against the simulator: areas, questions, result
// lines, the compare's difference pages and the range clamp.

#include "engine/device_ops.h"

#include "buffers/data_exch.h"
#include "common/run_mode.h"
#include "engine/engine_hooks.h"
#include "common/lang.h"
#include "engine/compare.h"
#include "engine/transfers.h"
#include "tests/engine/engine_fixture.h"

using namespace enginetest;

namespace {

using Lines = std::vector<std::string>;

// Runs the real operations against the simulated programmer. A test picks a chip with use(), fills
// the buffers in devCtx() and the chip contents in device(), queues the answers to the questions,
// and then checks three traces: what was shown, which requests went out and which result lines
// were written. Range ends are exclusive throughout, and -1 stands for the whole device.
class DeviceOps : public EngineTest {};

// With no area chosen the result depends on the confirmation setting: with it the user gets an
// error and -1, without it the run ends as a success with its tone. Neither way sends a request.
TEST_F(DeviceOps, NothingToDoWhenNoAreaIsChosenOnAChipWithBothSpaces)
{
    use("pic6");
    areaBits = 0;
    EXPECT_EQ(programDevice(0, 0x1008), -1);
    EXPECT_EQ(shown("message"), (Lines{"Error|Nothing to do"}));
    EXPECT_TRUE(requests().empty());

    // Without confirmations the question is not asked: nothing is programmed, with success.
    ui.clear();
    optPrgConf = 0;
    EXPECT_EQ(programDevice(0, 0x1008), 0);
    EXPECT_TRUE(shown("message").empty());
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(okTones(), 1);
}

// The question names just the chosen areas, and answering No returns -1 before anything is sent.
TEST_F(DeviceOps, ProgrammingQuestionListsTheChosenAreas)
{
    use("pic6");
    messageAnswers = {IDNO};
    EXPECT_EQ(programDevice(0, 0x1008), -1);
    EXPECT_EQ(shown("message"),
              (Lines{"Confirmation|Programming Main ,EEPROM,Configuration \n\nAre you sure ?"}));
    ui.clear();
    // Main and configuration without the EEPROM, to show that the middle name drops out cleanly.
    areaBits = 4 | 1;
    messageAnswers = {IDNO};
    programDevice(0, 0x1008);
    EXPECT_EQ(shown("message"), (Lines{"Confirmation|Programming Main ,Configuration \n\nAre you sure ?"}));
    ui.clear();
    // On this chip the question names no areas and speaks of the device as a whole.
    use("rom32k");
    messageAnswers = {IDNO};
    programDevice(0, 0x8000);
    EXPECT_EQ(shown("message"), (Lines{"Confirmation|Programming device\n\nAre you sure ?"}));
    EXPECT_TRUE(requests().empty());
}

// Gives each area its own pattern, so data that landed in the wrong one would show. For the
// EEPROM, byte i holds 0x80 + i, which makes byte 5 read 0x85.
TEST_F(DeviceOps, ProgramWritesEveryAreaWithItsResultLine)
{
    use("pic6");
    optPrgConf = 0;
    const Bytes image = ramp(0x1008, 5);
    std::copy(image.begin(), image.end(), devCtx().mainBuf.begin());
    for (int i = 0; i < 128; ++i)
        devCtx().secondMem[static_cast<size_t>(i)] = static_cast<uint8_t>(0x80 + i);
    // The configuration goes out twice. The first write has bit 2 set, 0xF0 | 0x04 = 0xF4, and the
    // second sends 0xF0 itself.
    devCtx().cfgBuf[0] = 0xF0;  // Watchdog (bit 2, pre-set) clear
    devCtx().cfgBuf[1] = 0x1F;
    ASSERT_EQ(programDevice(0, 0x1008), 0);
    EXPECT_EQ(resultLines(), (Lines{"Write ROM:0", "Write EEPROM:0", "Write Config:0"}));
    EXPECT_TRUE(std::equal(image.begin(), image.end(), device().main.begin()));
    EXPECT_EQ(device().eeprom[5], 0x85);
    // The pre-write carries the pre-set bit, the write the buffer as it is.
    EXPECT_EQ(device().preConfig, (Bytes{0xF4, 0x1F}));
    EXPECT_EQ(device().config, (Bytes{0xF0, 0x1F}));
    // The pre-set bit must be added to a copy, not to the user's buffer.
    EXPECT_EQ(devCtx().cfgBuf[0], 0xF0);
    EXPECT_EQ(okTones(), 2);  // the configuration write's "  Ok  " and the operation's end
    EXPECT_TRUE(poolFull());
}

TEST_F(DeviceOps, WholeDeviceReadNeverAsksTheLocQuestionWhileAProgramFromTheStartDoes)
{
    use("mcs96");
    optPrgConf = 0;
    device().main = ramp(0x2000, 9);
    ASSERT_EQ(readDevice(-1, -1), 0);
    EXPECT_TRUE(shown("message").empty());
    // This chip's memory begins at 0x2000 in the buffer, so its first byte, 9, lands there. The
    // last byte is 9 + 0x1FFF cut to eight bits, which is 0x08.
    EXPECT_EQ(devCtx().mainBuf[0x2000], 9);
    EXPECT_EQ(devCtx().mainBuf[0x3FFF], static_cast<uint8_t>(9 + 0x1FFF));
    EXPECT_EQ(resultLines(), (Lines{"Read ROM:0"}));

    long from = -1, to = -1;
    // Makes the open range absolute, so that programming starts at the first address of the chip.
    // The question then comes up even though confirmations are off, and No ends the run with -1.
    clampRange(getExch(0), from, to);
    messageAnswers = {IDNO};
    EXPECT_EQ(programDevice(from, to), -1);
    ASSERT_EQ(shown("message").size(), 1u);
    EXPECT_NE(shown("message")[0].find("LOC bits"), std::string::npos);
}

// One range before and after clamping. Class 2 runs on the chip whose memory starts at 0x2000, the
// others on the 32K one that starts at 0.
struct ClampCase {
    int devClass;
    long from, to;
    long wantFrom, wantTo;
};

// Found by GoogleTest through its name and parameter type, so that a failing case prints its
// values instead of raw bytes.
void PrintTo(const ClampCase& c, std::ostream* os)
{
    *os << "class" << c.devClass << "_" << c.from << "_" << c.to;
}

class Clamp : public DeviceOps, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(Clamp, MakesTheRangeAbsoluteAndOrdered)
{
    const ClampCase& c = GetParam();
    use(c.devClass == 2 ? "mcs96" : "rom32k");
    long from = c.from, to = c.to;
    clampRange(getExch(0), from, to);
    EXPECT_EQ(from, c.wantFrom);
    EXPECT_EQ(to, c.wantTo);
}

// For class 2 the start address is added first: 0x10 becomes 0x2010, while 0x5000 goes past the
// end and is cut to 0x4000. An end of -1 means the end of the chip. When the start lies behind the
// end, as in 0x100 to 0x50, it is pulled down to it, which leaves an empty range.
INSTANTIATE_TEST_SUITE_P(Cases, Clamp,
                         ::testing::Values(ClampCase{2, 0x10, -1, 0x2010, 0x4000}, ClampCase{2, 0x5000, -1, 0x4000, 0x4000},
                                           ClampCase{2, 0x10, 0x100, 0x2010, 0x2100}, ClampCase{1, -1, -1, 0, 0x8000},
                                           ClampCase{1, 0x100, 0x50, 0x50, 0x50}, ClampCase{1, 0, 0x9000, 0, 0x8000}));

// Seventeen differing bytes in the first chunk of a block compare.
TEST_F(DeviceOps, BlockCompareShowsAFullPageThenTheFinalTable)
{
    use("rom32k");
    for (int i = 0; i < 17; ++i)
        devCtx().mainBuf[static_cast<size_t>(i)] = 0x00;
    // One answer for each table in order: continue after the full page, then close the final one.
    tableAnswers = {IDYES, IDOK};
    EXPECT_EQ(compareBlock(0, 0x100, false), -1);
    const Lines tables = shown("table");
    ASSERT_EQ(tables.size(), 2u);
    // Header, 16 rows, blank, the page text, blank, the question.
    EXPECT_NE(tables[0].find("000000 00 FF"), std::string::npos);
    EXPECT_NE(tables[0].find("00000F 00 FF"), std::string::npos);
    // The seventeenth row does not fit on a page of sixteen and has to wait for the next table.
    EXPECT_EQ(tables[0].find("000010"), std::string::npos);
    EXPECT_NE(tables[0].find("16 difference's:\n   \nContinue?"), std::string::npos);
    EXPECT_EQ(tableFlags[0], static_cast<unsigned>(MB_YESNO));
    EXPECT_NE(tables[1].find("000010 00 FF"), std::string::npos);
    EXPECT_NE(tables[1].find("Total of 17 differences found"), std::string::npos);
    EXPECT_EQ(tableFlags[1], static_cast<unsigned>(MB_OK));
    // Two tables are shown, but the error sounds only once.
    EXPECT_EQ(errorTones(), 1);
}

// Seventeen differences in the last bytes: the 17th is still pending when
// the area ends, so it shows on a second page after the result line.
TEST_F(DeviceOps, WholeDeviceCompareReportsDifferencesAsFailure)
{
    use("rom32k");
    for (int i = 0; i < 17; ++i)
        devCtx().mainBuf[static_cast<size_t>(0x7FE0 + i)] = 0x00;
    // Three tables need an answer here: the full page, the page with the last row, and the total.
    tableAnswers = {IDYES, IDYES, IDOK};
    EXPECT_EQ(compareDevice(-1, -1), -1);
    const Lines tables = shown("table");
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_NE(tables[1].find("007FF0 00 FF"), std::string::npos);
    // The number is the running total, not the rows of this page, which holds only one.
    EXPECT_NE(tables[1].find("17 difference's:"), std::string::npos);
    EXPECT_EQ(tables[2].find("007F"), std::string::npos);  // the final table has no rows
    EXPECT_NE(tables[2].find("Total of 17 differences found"), std::string::npos);
    // The result line carries 1 for differences found, while the operation itself returns -1.
    EXPECT_EQ(resultLines(), (Lines{"Compare Rom:1"}));
}

// Twenty differences fill the first page. Answering No there ends the compare without a table of
// totals, and the result line shows -1 instead of the 1 for a compare that ran to its end.
TEST_F(DeviceOps, CompareAnsweredNoStops)
{
    use("rom32k");
    for (int i = 0; i < 20; ++i)
        devCtx().mainBuf[static_cast<size_t>(i)] = 0x00;
    tableAnswers = {IDNO};
    EXPECT_EQ(compareDevice(-1, -1), -1);
    EXPECT_EQ(shown("table").size(), 1u);
    EXPECT_EQ(resultLines(), (Lines{"Compare Rom:-1"}));
    EXPECT_TRUE(poolFull());
}

TEST_F(DeviceOps, FewDifferencesStayPendingUntil1024BytesAreCompared)
{
    use("rom32k");
    for (int i = 0; i < 3; ++i)
        devCtx().mainBuf[static_cast<size_t>(i)] = 0x00;
    size_t readsAtPage = 0;
    // Notes how many reads had been sent when the first table appeared, then passes the message on
    // to the fixture, which still has to record it and give the answer.
    hooks().sendMainFrame = [this, &readsAtPage](unsigned code, uintptr_t w, intptr_t l) -> intptr_t {
        if (code == UM_TABLE_BOX && readsAtPage == 0)
            readsAtPage = requests(false, 0).size();
        return onSend(code, w, l);
    };
    tableAnswers = {IDYES};
    EXPECT_EQ(compareBlock(0, 0x800, false), -1);
    // Four reads of 256 bytes make 1024. The range has 0x800 bytes, so the page came up halfway
    // and not at the end.
    EXPECT_EQ(readsAtPage, 4u);
    EXPECT_NE(shown("table")[0].find("3 difference's:"), std::string::npos);
}

TEST_F(DeviceOps, EqualCompareSaysNoDifference)
{
    use("rom32k");
    EXPECT_EQ(compareDevice(-1, -1), 0);
    EXPECT_EQ(shown("box"), (Lines{"No difference found"}));
    EXPECT_EQ(resultLines(), (Lines{"Compare Rom:0"}));
}

TEST_F(DeviceOps, ConsoleCompareEndsAtTheFirstPrintedDifference)
{
    use("pic6");
    g_consoleMode = true;
    // Puts the single difference in the first chunk, so that the number of reads shows where the
    // compare stopped.
    devCtx().mainBuf[0x20] = 0x12;
    devCtx().secondMem[3] = 0x00;  // would differ too, but is never compared
    EXPECT_EQ(compareDevice(-1, -1), -1);
    EXPECT_EQ(shown("con"), (Lines{"Address:000020 Buffer:12 Device:FF", "Compare Rom  err"}));
    // The page shows after 1024 compared bytes; nothing more is read.
    EXPECT_EQ(requests(false, 0).size(), 4u);
    EXPECT_TRUE(poolFull());
}

// Compares a chip that differs from the buffer only in an undescribed bit, then one that differs
// in described bits too. Both times the buffer must come out unchanged, although the mask has to
// be applied to compare.
TEST_F(DeviceOps, ConfigurationCompareLeavesTheBufferAlone)
{
    use("pic6");
    areaBits = 1;
    device().config = {0xF8, 0x3F};  // bit 3 is outside the description
    const std::vector<uint8_t> before = devCtx().cfgBuf;
    // 0xF0 against the chip's 0xF8 leaves only bit 3, which is masked, so the two count as equal.
    // With the earlier 0xFF restored, bits 0 to 2 differ as well and the compare fails.
    devCtx().cfgBuf[0] = 0xF0;
    const std::vector<uint8_t> edited = devCtx().cfgBuf;
    EXPECT_EQ(compareDevice(-1, -1), 0);  // only unmasked bits differ
    EXPECT_EQ(devCtx().cfgBuf, edited);
    devCtx().cfgBuf = before;
    tableAnswers = {IDYES, IDOK};
    EXPECT_EQ(compareDevice(-1, -1), -1);
    EXPECT_NE(shown("table").front().find("00400E FF F8"), std::string::npos);
    EXPECT_EQ(devCtx().cfgBuf, before);
}

// The host sends one short request and the programmer finds the first byte that is not blank. Its
// address and value come back for the message.
TEST_F(DeviceOps, BlankCheckLetsTheProgrammerJudge)
{
    use("rom32k");
    ASSERT_EQ(blankCheck(), 0);
    const auto checks = requests(true, 3);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].len, 2u);
    EXPECT_EQ(shown("box"), (Lines{" OK "}));
    EXPECT_EQ(resultLines(), (Lines{"Blank check:0"}));

    ui.clear();
    device().main[0x42] = 0x55;
    EXPECT_EQ(blankCheck(), -1);
    EXPECT_EQ(shown("box"), (Lines{" Device not blank \nAddress:000042 Need:FF Device:55"}));
    EXPECT_EQ(resultLines(), (Lines{"Blank check:-1"}));
    EXPECT_TRUE(poolFull());
}

// The buffer's 256 bytes are sent to the programmer, which does the comparing itself. A mismatch
// is reported in a box as a program error.
TEST_F(DeviceOps, ProgrammerComparesClass4Devices)
{
    use("cls4");
    std::string title;
    DiffList dl;
    devCtx().mainBuf[0x10] = 0x00;
    ASSERT_EQ(TIP_ADDR(0), 0);
    EXPECT_EQ(compareMain(dl, 0, 0x100, title), -1);
    EXPECT_EQ(title, "Compare ROM");
    const auto sent = requests(true, 0x40);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].len, 256u);  // the fill rule is for sub-code 0 only
    EXPECT_EQ(shown("box"), (Lines{" Program error \nAddress:000010 Buffer:00 Device:FF"}));
    // The programmer has already reported the mismatch, so nothing is added to the host's list of
    // differences.
    EXPECT_EQ(dl.total, 0u);
}

TEST_F(DeviceOps, DataFitOfTheWholeDeviceChecksEveryArea)
{
    use("pic6");
    ASSERT_EQ(dataFitCheckDevice(), 0);
    EXPECT_EQ(resultLines(), (Lines{"Data Fit Check ROM:0", "Data Fit Check EEPROM:0", "Data Fit Check Config:0"}));
    EXPECT_EQ(shown("box"), (Lines{" OK "}));
    ui.clear();
    // The buffer still asks for FF here while the chip now holds 00, so this byte no longer fits.
    device().eeprom[7] = 0x00;
    EXPECT_EQ(dataFitCheckDevice(), -1);
    // The whole main range checks the second memory as well.
    EXPECT_EQ(resultLines(), (Lines{"Data Fit Check ROM:1"}));
}

// Checks that the progress window is closed as often as it was opened, also when an operation
// gives up early. The odd start address 1 is refused on this chip with 16-bit words, but its
// window had been opened by then.
TEST_F(DeviceOps, ScopesCloseTheProgressWindowOnEveryPath)
{
    use("word64k");
    std::vector<std::string> opened;
    engineHooks().BeginProgress = [&](const char* caption, bool, const char*) { opened.push_back(caption); };
    EXPECT_EQ(compareBlock(1, 0x100, false), -1);  // refused at once
    EXPECT_EQ(readDevice(-1, -1), 0);
    EXPECT_EQ(opened, (Lines{"Comparing Block", "Reading Device"}));
    int closes = 0;
    // A progress message with a zero parameter is the one that hides the window.
    for (const auto& p : posted)
        closes += p.first == UM_PROGRESS_SHOW && p.second == 0;
    EXPECT_EQ(closes, 2);
}

TEST_F(DeviceOps, AreasComeFromTheMainFrameWhenItExists)
{
    areaBits = 4 | 2;
    MemAreas a = getMemAreas();
    EXPECT_TRUE(a.isMain);
    EXPECT_TRUE(a.isEeprom);
    EXPECT_FALSE(a.isConfig);
    // Without a main window there is no choice of areas to ask for, so all three are taken.
    mainWindow = false;
    a = getMemAreas();
    EXPECT_TRUE(a.isMain && a.isEeprom && a.isConfig);
}

TEST_F(DeviceOps, TestVectorsRunOneRequestEach)
{
    use("pld-seg");
    DeviceContext& d = devCtx();
    // Two vectors of twenty characters each, stored one after the other without a separator. The
    // first has no clock pin and the second starts with one, C.
    const std::string vectors = "0101HLHLXXNNPP000000" "C1111111111111111111";
    d.vectors.mem.assign(vectors.begin(), vectors.end());
    d.vectors.size = vectors.size();
    d.testVectorCount = 2;
    ASSERT_EQ(checkTestVectors(), 0);
    const auto runs = requests(true, 4);
    // One request for the first vector and three for the second, hence four.
    ASSERT_EQ(runs.size(), 4u);  // the clock pin of vector 2 goes 0, 1, 0
    EXPECT_EQ(runs[0].data[0], 1);
    // Byte 0 of the request is the vector number, counted from 1, and the pins start at byte 2.
    // The two X pins go out as 0, the rest as written.
    EXPECT_EQ(std::string(runs[0].data.begin() + 2, runs[0].data.end()), "0101HLHL00NNPP000000");
    // The third request is the middle step of the clock pulse, where the pin is high.
    EXPECT_EQ(runs[2].data[2], '1');
    EXPECT_EQ(shown("box"), (Lines{"        OK                     "}));

    ui.clear();
    device().profile.failVectors = {2};
    EXPECT_EQ(checkTestVectors(), -1);
    ASSERT_EQ(shown("box").size(), 1u);
    EXPECT_NE(shown("box")[0].find(" Test vector 2 failed "), std::string::npos);
    EXPECT_TRUE(poolFull());
}

// The last argument picks the memory: false works on the main one, true on the EEPROM.
TEST_F(DeviceOps, BlockOperationsOfTheEditors)
{
    use("pic6");
    device().main = ramp(0x1008, 0x20);
    EXPECT_EQ(readBlock(0x100, 0x180, false), 0);
    EXPECT_EQ(devCtx().mainBuf[0x100], 0x20);
    EXPECT_EQ(devCtx().mainBuf[0x17F], static_cast<uint8_t>(0x20 + 0x7F));
    // The end 0x180 is exclusive, so this byte keeps its blank value while 0x17F was read.
    EXPECT_EQ(devCtx().mainBuf[0x180], 0xFF);
    EXPECT_TRUE(editorsFrozen() == false);

    optPrgConf = 0;
    devCtx().secondMem[0x10] = 0x00;
    EXPECT_EQ(programBlock(0x10, 0x20, true), 0);
    EXPECT_EQ(device().eeprom[0x10], 0x00);
    EXPECT_EQ(resultLines(), (Lines{"Read ROM:0", "Write EEPROM:0"}));
    device().eeprom[0x30] = 0x00;
    // The byte at 0x30 cannot take the buffer's FF. The range up to 0x40 contains it and gives 1;
    // the range up to 0x30 stops just short and gives 0.
    EXPECT_EQ(dataFitCheckBlock(0x20, 0x40, true), 1);
    EXPECT_EQ(dataFitCheckBlock(0x20, 0x30, true), 0);
}

// Pairs a choice of areas with the text the question must show for it, spaces and commas included.
struct AreaCase {
    intptr_t bits;  // bit 2 main, bit 1 EEPROM, bit 0 configuration
    const char* list;
};

void PrintTo(const AreaCase& c, std::ostream* os) { *os << "areas" << c.bits; }

class ConfirmAreas : public DeviceOps, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(ConfirmAreas, TextListsTheChosenAreas)
{
    use("pic6");
    areaBits = GetParam().bits;
    messageAnswers = {IDNO};
    // Here No gives 0, where programDevice turns the same answer into -1.
    EXPECT_EQ(confirmProgram(), 0);
    EXPECT_EQ(shown("message"), (Lines{std::string("Confirmation|Programming ") + GetParam().list + "\n\nAre you sure ?"}));
}

// Covers each combination of the three bits but 0, for which there is nothing to ask. The comma
// stands only between names, so a lone area has none.
INSTANTIATE_TEST_SUITE_P(Combinations, ConfirmAreas,
                         ::testing::Values(AreaCase{7, "Main ,EEPROM,Configuration "}, AreaCase{6, "Main ,EEPROM"},
                                           AreaCase{5, "Main ,Configuration "}, AreaCase{4, "Main "},
                                           AreaCase{3, "EEPROM,Configuration "}, AreaCase{2, "EEPROM"},
                                           AreaCase{1, "Configuration "}));

// The boot loader flag changes only the wording: the same bit 2 choice that otherwise reads
// "EEPROM" is named as boot code space, both in the question and in the title of the write.
TEST_F(DeviceOps, BootCodeSpaceNamesItsArea)
{
    use("pic6");
    devCtx().isBootloader = true;
    areaBits = 2;
    messageAnswers = {IDYES};
    EXPECT_EQ(confirmProgram(), 1);
    EXPECT_EQ(shown("message"), (Lines{"Confirmation|Programming Bootcode space\n\nAre you sure ?"}));
    std::string title;
    ASSERT_EQ(writeEepromAll(title), 0);
    EXPECT_EQ(title, "Write Bootcode space");
}

// No answer is queued, because a gang run from the console must go ahead by itself: confirmProgram
// returns 1 and puts the text on the status line instead of asking.
TEST_F(DeviceOps, GangServerIsToldWhatIsProgrammed)
{
    use("rom32k");
    g_gangIndex = 3;
    g_consoleMode = true;
    std::vector<std::string> status;
    hooks().statusLine = [&](const std::string& t, bool) { status.push_back(t); };
    EXPECT_EQ(confirmProgram(), 1);
    EXPECT_EQ(status, (Lines{"Programming device"}));
}

TEST_F(DeviceOps, WordViewComparesWords)
{
    use("word64k");
    // Two bytes form one word with the low byte first, so 34 12 is printed as 1234. Both bytes
    // differ, yet only one line comes out for them.
    devCtx().mainBuf[0x20] = 0x34;
    devCtx().mainBuf[0x21] = 0x12;
    g_consoleMode = true;
    EXPECT_EQ(compareBlock(0, 0x100, false), -1);
    // The block's result line comes first; the final display prints the difference.
    EXPECT_EQ(shown("con"), (Lines{"Compare ROM  ok", "Address:000020 Buffer:1234 Device:FFFF"}));
}

TEST_F(DeviceOps, ConsoleConfigurationDifferenceUsesItsOwnFormat)
{
    use("pic6");
    areaBits = 1;
    g_consoleMode = true;
    // Only the first byte differs from the buffer, FF against FC, so a single line is expected. It
    // begins with "CfgAddr:" where main memory lines have "Address:".
    device().config = {0xFC, 0xFF};  // Osc differs
    EXPECT_EQ(compareDevice(-1, -1), -1);
    EXPECT_EQ(shown("con"), (Lines{"Compare Config  err", "CfgAddr:00400E Buffer:FF Device:FC"}));
}

} // namespace
