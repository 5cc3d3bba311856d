// The programmer's messages and the link error texts, byte-exact.

#include <gtest/gtest.h>

#include <cstring>

#include "common/hooks.h"
#include "common/run_mode.h"
#include "link/device_fields.h"
#include "link/framing.h"
#include "link/link_control.h"
#include "link/prg_message.h"
#include "link/request_queue.h"
#include "tests/link/link_test_util.h"

using namespace linktest;

namespace {

// Pins down the texts built from binary messages and from link error codes. formatPrgMessage turns
// bytes into text, and prgMessage shows that text or asks about it, depending on its mode.
// linkError shows the text of a code, empties the request queue and, for severe codes, forgets the
// programmer. Shown messages are caught in a list, while some tests replace the hooks to play the
// user's answers. One test follows the whole path from a status frame through a yes to the
// repeated selection.
class PrgMessage : public LinkTest {
protected:
    // Formats from a buffer of exactly the given bytes, so a read past them
    // is an AddressSanitizer error.
    static std::string text(const Bytes& m)
    {
        auto exact = std::make_unique<uint8_t[]>(m.size() ? m.size() : 1);
        // data() of an empty vector may be null, which memcpy must not be given even for zero
        // bytes.
        if (!m.empty())
            std::memcpy(exact.get(), m.data(), m.size());
        return formatPrgMessage(exact.get(), static_cast<int>(m.size()));
    }
};

Bytes cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes ramp(int from, int n)
{
    Bytes b;
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<uint8_t>(from + i));
    return b;
}

// Gives the hex list that matches ramp, wrapping at 256 in the same way: values(0x40, 2) is " 40
// 41". The leading space lets it follow "Expected:" directly.
std::string values(int from, int n)
{
    std::string s;
    char buf[8];
    for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, " %02X", (from + i) & 0xFF);
        s += buf;
    }
    return s;
}

TEST_F(PrgMessage, GoldenTexts)
{
    // A message opens with a two-byte kind, low byte first. For kind 2 the third byte is the
    // width: 0 reads AB and CD as bytes, 1 reads 34 12 as the word 1234. The address takes four
    // bytes, so 12 34 56 00 prints as 563412. For idents the third byte is a signed count, and
    // 0xFF, being negative, prints no values.
    struct Row {
        const char* what;
        Bytes message;
        std::string expect;
    } rows[] = {
        {"own text", {0, 0, 'H', 'i', 0, 'x'}, "Hi"},
        {"own text with conversions", cat({0, 0}, Bytes{'%', 's', '%', 'n', 0}), "%s%n"},
        {"own text in CP866", {0, 0, 0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2, 0}, "Привет"},
        {"no format", {1, 0}, "Sorry, no this format yet"},
        {"program error", {2, 0, 0, 0x12, 0x34, 0x56, 0, 0xAB, 0xCD},
         " Program error \nAddress:563412 Buffer:AB Device:CD"},
        {"program error, words", {2, 0, 1, 0x12, 0x34, 0x56, 0, 0x34, 0x12, 0x78, 0x56},
         " Program error \nAddress:563412 Buffer:1234 Device:5678"},
        {"not blank", {3, 0, 0, 0x10, 0, 0, 0, 0xFF, 0x00}, " Device not blank \nAddress:000010 Need:FF Device:00"},
        {"erase", {5, 0, 0, 1, 0, 0, 0, 1, 2}, " Erase error \nAddress:000001 Buffer:01 Device:02"},
        {"write 2", {6, 0, 0, 1, 0, 0, 0, 1, 2}, " Error \n Write 2 Address:000001 Need:01 Device:02"},
        {"write 3", {7, 0, 0, 1, 0, 0, 0, 1, 2}, " Error \n Write 3 Address:000001 Need:01 Device:02"},
        {"idents", {4, 0, 3, 0x1E, 0x95, 0x0F, 0x1E, 0x95, 0x08},
         " Warning \nReal idents do not match with expected ones\nExpected: 1E 95 0F\n    Real: 1E 95 08"},
        {"idents, n = 25", cat({4, 0, 25}, ramp(0x40, 50)),
         " Warning \nReal idents do not match with expected ones\nExpected:" + values(0x40, 20) + "\n    Real:" +
             values(0x40 + 25, 20)},
        {"idents, negative n", {4, 0, 0xFF, 1, 2},
         " Warning \nReal idents do not match with expected ones\nExpected:\n    Real:"},
        {"test vector", {8, 0, 5, 0, 3, 'A', 'B', 'C', 'X', 'Y', 'Z'}, " Test vector 5 failed \n ABC \n XYZ "},
        {"test vector, m = 84", cat({8, 0, 0x34, 0x12, 84}, Bytes(168, 'q')),
         " Test vector 4660 failed \n " + std::string(84, 'q') + " \n " + std::string(84, 'q') + " "},
        {"test vector, m = 100", cat({8, 0, 1, 0, 100}, cat(Bytes(84, 'a'), Bytes(116, 'b'))),
         " Test vector 1 failed \n " + std::string(84, 'a') + " \n " + std::string(84, 'b') + " "},
        {"test vector, negative m", {8, 0, 1, 0, 0x80, 'A'}, " Test vector 1 failed \n  \n  "},
        {"test vector, short", {8, 0, 1, 0, 4, 'A'}, " Test vector 1 failed \n    A \n      "},
        {"unknown kind", {9, 0}, "Unknown message format received from programmer"},
        {"unknown high kind", {0, 1}, "Unknown message format received from programmer"},
        {"truncated address", {2, 0, 0, 0x12}, " Program error \nAddress:000012 Buffer:00 Device:00"},
        {"empty", {}, ""},
    };
    // Long and short rows fix the limits. With n = 25 each ident list stops after 20 values, but
    // the second still starts 25 bytes after the first, at 0x59. Test vector strings stop at 84
    // characters. Bytes lacking in a short program error count as zero, and a short test vector is
    // padded with spaces on the left.
    for (const Row& r : rows)
        EXPECT_EQ(text(r.message), r.expect) << r.what;
}

TEST_F(PrgMessage, UnterminatedOwnTextIsBoundedByTheFrame)
{
    // A whole status answer of A's: 3 address bytes and 256 data bytes.
    Bytes m(3 + 256, 'A');
    m[0] = 0;
    m[1] = 0;
    // Bytes 0 and 1 are the kind, so 259 - 2 = 257 letters are left; with no zero byte among them,
    // the length ends the text.
    EXPECT_EQ(text(m), std::string(257, 'A'));
}

TEST_F(PrgMessage, ModesZeroAndTwoShowAndGiveMinus768)
{
    const Bytes m{1, 0};
    EXPECT_EQ(prgMessage(m.data(), 2, 0), S_SHOWN);
    EXPECT_EQ(prgMessage(m.data(), 2, 2), S_SHOWN);
    EXPECT_EQ(shown, (std::vector<std::string>{"Sorry, no this format yet", "Sorry, no this format yet"}));
}

TEST_F(PrgMessage, QuestionMatrix)
{
    const Bytes m{1, 0};
    std::vector<std::string> questions;
    int button = IDYES;
    hooks().showMessage = [&](const std::string&, const std::string& q, unsigned) {
        questions.push_back(q);
        return button;
    };
    std::vector<std::string> status;
    hooks().statusLine = [&](const std::string& t, bool) { status.push_back(t); };

    g_link.selOptionWord = 0x28;
    EXPECT_EQ(prgMessage(m.data(), 2, 1), S_MORE);
    EXPECT_EQ(g_link.selOptionWord, 0) << "yes drops the ident and presence checks";
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Sorry, no this format yet\nContinue operation ?");
    EXPECT_TRUE(shown.empty()) << "the question is formatted, not shown";

    button = IDNO;
    // Set again because the yes above cleared it.
    g_link.selOptionWord = 0x28;
    EXPECT_EQ(prgMessage(m.data(), 2, 1), S_SHOWN);
    EXPECT_EQ(g_link.selOptionWord, 0x28);

    button = IDYES;
    // The button is back to yes, so the -1 comes from the Ctrl-C flag.
    g_ctrlCPressed = true;
    EXPECT_EQ(prgMessage(m.data(), 2, 1), -1);
    g_ctrlCPressed = false;

    g_gangIndex = 2;
    questions.clear();
    // With a gang index set no question is asked: the text goes to the status line and the
    // operation stops with -1.
    EXPECT_EQ(prgMessage(m.data(), 2, 1), -1);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(status, std::vector<std::string>{"Sorry, no this format yet"});
}

TEST_F(PrgMessage, AnsweredQuestionDropsTheChecksFromTheRepeatedSelection)
{
    ScriptedPort port;
    Programmer prog(port);
    useCom(true);
    attach(port);
    prefCheckIdents = 1;
    prefCheckDevPresence = 1;
    prefVerify = 0;
    std::memcpy(g_link.programmerId, "\x0A\x0B\x0C\x01\x02\x03", 6);
    hooks().showMessage = [](const std::string&, const std::string&, unsigned) { return IDYES; };
    // The address field holds the first three message bytes: 0x030004, low byte first, is 04 00
    // 03, so kind 4 with three idents. The data then gives 1 2 3 as expected and 1 2 4 as real.
    prog.answer(0x30, progFrame(0x20, 6, 0x030004, {1, 2, 3, 1, 2, 4}));
    prog.answer(0x30, selAnswer(1));
    EXPECT_EQ(sndtyp(1, 0), 0);
    const auto sels = prog.framesOf(0x30);
    ASSERT_EQ(sels.size(), 2u);
    // Byte 3 of the frame is the option byte. Its 0x28 comes from the two preferences set to 1,
    // and the yes clears it for the second selection.
    EXPECT_EQ(sels[0][3], 0x28);
    EXPECT_EQ(sels[1][3], 0x00);
}

TEST_F(PrgMessage, LinkErrorTable)
{
    useCom(true);
    linkPort = "COM7";
    linkDeviceFields().moduleName = "27C256";
    linkDeviceFields().moduleLibraryPath = "/lib/qm401.mlb";
    // In a code such as 0x0133 the high byte picks the text and the low byte is printed in it. A
    // code without a text of its own appears in hex with at least four digits.
    struct Row {
        int code;
        const char* text;
        bool severe;
    } rows[] = {
        {0x0133, "Command sequence (33) inside packet", false},
        {0x0200, "Check summ error", false},
        {0x0300, "Bad packet size", false},
        {0x0400, "Bad address of data in packet", false},
        {0x0500, "Upgrade your device library for full support of this device", false},
        {0x0600, "Module 27C256     not found in module library", false},
        {0x0700, "Module library /lib/qm401.mlb not found", false},
        {0x0800, "Asking for data witout request", false},
        {0x0900, "Data packet from programmer without request", false},
        {0x0B00, "Error reading library", false},
        {S_MORE, "More retry needed", false},
        {S_NOSTART, "Too large data sequience without command", true},
        {S_UNKNOWN | 0x40, "Unknown command from programmer (40)", false},
        {S_SHOWN, "", false},
        {S_TMO, "Time-out during waiting data", true},
        {-2, "Programmer is not connected to COM7", true},
        {0x0A00, "Unidentified communication error (0A00)", true},
        {0x12345, "Unidentified communication error (12345)", true},
    };
    initPacketPool();
    ScriptedPort port;
    attach(port);
    for (const Row& r : rows) {
        shown.clear();
        checkPrgId(1);
        // The programmer is made known afresh for each row, since a severe row leaves it
        // unidentified.
        g_link.g_versionRecord[VR_BANNER] = 'Q';
        ASSERT_EQ(sendrq(getPacket()), 0);  // something queued
        linkError(r.code, 0);
        // S_SHOWN has an empty text: its message was shown earlier, so linkError adds nothing but
        // still empties the queue.
        if (*r.text)
            EXPECT_EQ(shown, std::vector<std::string>{r.text}) << std::hex << r.code;
        else
            EXPECT_TRUE(shown.empty());
        EXPECT_EQ(isProgrammerIdentified(), !r.severe) << std::hex << r.code;
        EXPECT_EQ(queuedPacketCount(), 0);
        EXPECT_EQ(freePacketCount(), 2);
    }
    useCom(false);
    EXPECT_EQ(linkErrorText(S_NOCONN), "Programmer is not connected to USB");
}

TEST_F(PrgMessage, RetriesDoneShowTheCommunicationError)
{
    linkError(0x0400, 1);
    EXPECT_EQ(shown, std::vector<std::string>{
                         " Communication error \nRetry counter done\nLast error code (0400)\nBad address of data in packet"});
    shown.clear();
    // S_TMO is negative, -512, so its hex form has eight digits where 0x0400 has four.
    linkError(S_TMO, 1);
    EXPECT_EQ(shown, std::vector<std::string>{
                         " Communication error \nRetry counter done\nLast error code (FFFFFE00)\nTime-out during waiting data"});
}

} // namespace
