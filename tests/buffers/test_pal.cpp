/*
 * Checks how the rows of a PAL lie in the fuse map and how comparePal reports rows that differ
 * from the device. Tests fill the buffer side with setPalRow and the device side with setDevice;
 * comparePal fetches the device planes through the request hook, which serves them from the device
 * array and logs address and length. A difference then goes to the table box hook, which keeps it
 * as a Box and replies with boxAnswer, or in console and gang mode is printed as lines.
 */
#include <gtest/gtest.h>

#include "buffers/fuse_map.h"
#include "buffers/pal_table.h"
#include "common/draw_list.h"
#include "common/messages.h"
#include "common/run_mode.h"
#include "tests/buffers/buffers_fixture.h"

namespace {

// What the table box was given.
struct Box {
    std::string title;
    unsigned flags = 0;
    std::vector<std::string> rows;  // cell texts joined by '|'
    std::vector<int> shaded;        // per row: the number of shaded cells
    // Face name and size in one text, such as "Lucida Console 12".
    std::string font;
};

class Pal : public BuffersTest {
protected:
    void SetUp() override
    {
        BuffersTest::SetUp();
        // 64 rows of two 16-bit planes make 2048 fuses, or 256 bytes.
        setupDevice({256, 9, 0x00, 8, 2048});
        bufferHooks().request = [this](uint32_t pa, uint8_t cm, uint8_t, uint8_t* buf, uint32_t len) {
            requests.push_back({pa, len});
            // The request is logged before this test, so failAt counts from 1, and 0 lets all
            // requests through.
            if (failAt == static_cast<int>(requests.size()))
                return -1;
            if (cm == 0)
                std::copy_n(device + pa, len, buf);
            return 0;
        };
        bufferHooks().hasMainWindow = [] { return true; };
        bufferHooks().showTableBox = [this](const std::string& title, const CUDrawList& table, unsigned flags) {
            Box box{title, flags, {}, {}, table.font && table.font->getFace() ? table.font->getFace() : ""};
            box.font += " " + std::to_string(table.font ? table.font->getSize() : 0);
            for (const CUCellRow* row : table.rows) {
                std::string text;
                int shade = 0;
                for (const CUCell* c : *row) {
                    text += (text.empty() ? "" : "|") + c->text;
                    // The comparison yields 0 or 1, so shade counts the cells with the grey
                    // background.
                    shade += c->background == 0xC8C8C8;
                }
                box.rows.push_back(text);
                box.shaded.push_back(shade);
            }
            boxes.push_back(box);
            return boxAnswer;
        };
    }
    // Device plane words as the programmer sends them.
    void setDevice(int row, uint16_t plane0, uint16_t plane1)
    {
        // Low byte first. Plane 1 starts at byte 128, after the 64 two-byte rows of plane 0; row 9
        // is at 18 and 146.
        device[2 * row] = static_cast<uint8_t>(plane0);
        device[2 * row + 1] = static_cast<uint8_t>(plane0 >> 8);
        device[128 + 2 * row] = static_cast<uint8_t>(plane1);
        device[128 + 2 * row + 1] = static_cast<uint8_t>(plane1 >> 8);
    }

    uint8_t device[256] = {};
    std::vector<std::pair<uint32_t, uint32_t>> requests;
    int failAt = 0;
    std::vector<Box> boxes;
    int boxAnswer = IDYES;
};

TEST_F(Pal, RowsMapOntoFuses)
{
    // All fuses are set first, so that clearPal has something to clear.
    fillFuses(1);
    clearPal();
    for (uint32_t n = 0; n < 2048; ++n)
        ASSERT_EQ(getFuse(n), 0) << n;
    struct Case {
        int row;
        uint16_t bits;
        // A row owns 32 fuses, and adding 256 to its number picks plane 1. In plane 0 bits 0, 8
        // and 1 land on fuses 1, 3 and 5; in plane 1 bit 0 of row 1 lands on 32.
        uint32_t fuse;
    } cases[] = {{0, 0x0001, 1}, {0, 0x0100, 3}, {0, 0x0002, 5}, {257, 0x0001, 32}, {256 + 63, 0x8000, 63 * 32 + 30}};
    for (const Case& c : cases) {
        clearPal();
        setPalRow(c.row, c.bits);
        // Scans the whole map, so a bit that also touches a second fuse is caught.
        for (uint32_t n = 0; n < 2048; ++n)
            ASSERT_EQ(getFuse(n) != 0, n == c.fuse) << "row " << c.row << " fuse " << n;
        EXPECT_EQ(getPalRow(c.row), c.bits);
    }
}

TEST_F(Pal, CompareAndFitOfOneRow)
{
    // Mode 1 asks for equal words. Mode 2 takes 0x0001, whose bit the buffer word has, and refuses
    // 0x0100, whose bit it lacks; mode 3 takes that one.
    setPalRow(5, 0x00FF);
    EXPECT_EQ(comparePalRow(5, 0x00FF, 1), 0);
    EXPECT_EQ(comparePalRow(5, 0x00FE, 1), -1);
    EXPECT_EQ(comparePalRow(5, 0x0001, 2), 0);
    EXPECT_EQ(comparePalRow(5, 0x0100, 2), -1);
    EXPECT_EQ(comparePalRow(5, 0x0100, 3), 0);
}

TEST_F(Pal, RowText)
{
    std::string out;
    palRowText(out, "Buf:", 7, 0x0003, 0x0005);
    // Lowest bit first: bit 0 is set in both planes and gives "-", bit 1 only in the first gives
    // H, bit 2 only in the second gives L, and a bit in neither gives a dot.
    EXPECT_EQ(out, "Buf: 07 - H L . . . . . . . . . . . . .");
}

TEST_F(Pal, EqualTableShowsNothing)
{
    setPalRow(3, 0x1234);
    setDevice(3, 0x1234, 0);
    // An odd start value shows that comparePal sets the count itself.
    int count = -5;
    EXPECT_EQ(comparePal(count, 1), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(requests, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 128}, {128, 128}}));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(errorTonesCount(), 0);
}

TEST_F(Pal, DifferingRowsAreShownInATable)
{
    setPalRow(2, 0x0001);
    setDevice(2, 0x0003, 0);
    setDevice(9, 0, 0x8000);
    int count = 0;
    EXPECT_EQ(comparePal(count, 1), 2);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(errorTonesCount(), 1) << "tones before the first report only";
    ASSERT_EQ(boxes.size(), 2u);
    const Box& b = boxes[0];
    EXPECT_EQ(b.title, "Comparing");
    EXPECT_EQ(b.flags, static_cast<unsigned>(MB_YESNO));
    EXPECT_EQ(b.font, "Lucida Console 12");
    std::string bufLine, palLine;
    palRowText(bufLine, "Buf:", 2, 0x0001, 0);
    palRowText(palLine, "PAL:", 2, 0x0003, 0);
    auto cells = [](std::string line) {
        // "Buf: 02 H . ..." -> "Buf: 02|H|.|..."
        std::string out = line.substr(0, 7);
        // Symbols stand at every second position from 8 on, with blanks between them.
        for (std::size_t i = 8; i < line.size(); i += 2)
            out += std::string("|") + line[i];
        return out;
    };
    EXPECT_EQ(b.rows, (std::vector<std::string>{"1 difference's found", cells(bufLine), cells(palLine), "Continue?"}));
    // 0x0001 and 0x0003 differ in bit 1 alone, so one cell is shaded in each of the two row lines.
    EXPECT_EQ(b.shaded, (std::vector<int>{0, 1, 1, 0}));
    EXPECT_EQ(boxes[1].rows[0], "2 difference's found");
}

TEST_F(Pal, AnswerNoStops)
{
    setDevice(1, 1, 0);
    setDevice(4, 1, 0);
    boxAnswer = IDNO;
    int count = 0;
    // Row 4 differs too, but the answer no ends the comparison before it is counted.
    EXPECT_EQ(comparePal(count, 1), 1);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(Pal, ConsoleAndGangModesPrintAndGoOn)
{
    setDevice(1, 1, 0);
    setDevice(4, 0, 2);
    for (bool gang : {false, true}) {
        SCOPED_TRACE(gang);
        g_consoleMode = true;
        // In the second pass console mode is still on, and the lines must go to the status channel
        // all the same.
        g_gangIndex = gang ? 1 : -1;
        ui.clear();
        int count = 0;
        EXPECT_EQ(comparePal(count, 1), 2);
        EXPECT_TRUE(boxes.empty());
        std::vector<std::string> lines = shown(gang ? "status" : "con");
        // Three lines for each of the two rows: the count, the buffer and the device, with no
        // question after them.
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[0], "1 difference's found");
        EXPECT_EQ(lines[1].substr(0, 8), "Buf: 01 ");
        EXPECT_EQ(lines[2].substr(0, 8), "PAL: 01 ");
        EXPECT_EQ(lines[3], "2 difference's found");
    }
}

TEST_F(Pal, LinkFailureOrAbort)
{
    // The second request is the one for plane 1, so the first plane has already arrived when the
    // link fails.
    failAt = 2;
    int count = 0;
    EXPECT_EQ(comparePal(count, 1), -1);
    failAt = 0;
    requests.clear();
    // A negative answer from the progress hook asks for an abort, which must keep the second plane
    // from being requested.
    hooks().ReportProgress = [](int) { return -1; };
    progressReset();
    EXPECT_EQ(comparePal(count, 1), -1);
    EXPECT_EQ(requests.size(), 1u) << "stops after the first progress step";
}

} // namespace
