/*
 * Exercises CZelDoc against the device buffers: saving data and keys, loading, the range options
 * and the check sum message. The fixture gives the first 0x100 bytes of the main buffer their own
 * index as value, so saved bytes and sums can be predicted from addresses. Write failures are
 * injected with AtomicFileWriter::failStep, path prompts are answered by a hook, and error
 * messages collect in boxes.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "app/file_prompt.h"
#include "app/ui_bridge.h"
#include "app/zel_doc.h"
#include "buffers/device_context.h"
#include "buffers/file_layer.h"
#include "common/atomic_file.h"
#include "common/hooks.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "common/um_codes.h"
#include "tests/app/app_fixture.h"

namespace {

class Doc : public DocTest {
protected:
    void SetUp() override
    {
        DocTest::SetUp();
        // Runs after the base set-up so that the pattern is what the test finds. Byte i holds i,
        // from 0 to 0xFF, which just fits uint8_t.
        std::iota(devCtx().mainBuf.begin(), devCtx().mainBuf.begin() + 0x100, uint8_t{0});
    }
    void answerPrompt(const std::string& path)
    {
        // The path is captured by value because the hook is called after answerPrompt() has
        // returned.
        setFilePromptHook([path](const FilePrompt&, std::string& out) {
            out = path;
            return true;
        });
    }
};

TEST_F(Doc, FailedSaveKeepsTheOldFileAndTheModifiedFlag)
{
    const std::string path = dir.write("a.bin", "old contents");
    CZelDoc doc;
    doc.SetModifiedFlag(true);
    // The rename is the step that would put the new contents in place of the old file, so failing
    // it tests the latest point at which the old bytes can still survive.
    AtomicFileWriter::failStep(AtomicFileWriter::Step::Rename);
    EXPECT_FALSE(doc.OnSaveDocument(path));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(readFileBytes(path), "old contents");
    EXPECT_FALSE(boxes.empty());  // the failure was reported

    // The injected failure is lifted and the same document saved again, which shows that the
    // failed attempt did not leave it unable to save.
    AtomicFileWriter::failStep(AtomicFileWriter::Step::None);
    EXPECT_TRUE(doc.OnSaveDocument(path));
    EXPECT_FALSE(doc.IsModified());
    const std::string saved = readFileBytes(path);
    ASSERT_EQ(saved.size(), 0x100u);
    EXPECT_EQ(static_cast<uint8_t>(saved[0x42]), 0x42);
}

struct KeyCase {
    const char* name;
    int command;
    uint32_t devClass;
    uint32_t encUnits;
    // Expected file size. The encryption rows come to 16 bytes per unit, 2 units giving 32 and 4
    // giving 64; the security key row expects 16 with no units.
    std::size_t bytes;
};

class DocKeys : public Doc, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DocKeys, KeySaveWritesTheStartOfTheSecondMemory)
{
    const KeyCase& c = GetParam();
    selectFakeDevice({c.devClass, 0, c.encUnits, 0, false, 0x4000});
    // Fills as much as the largest row saves, with distinct values 0xA0 to 0xDF, so a save from a
    // wrong offset would show.
    for (std::size_t i = 0; i < 64; ++i)
        devCtx().secondMem[i] = static_cast<uint8_t>(0xA0 + i);
    const std::string path = dir.file("k.bin");
    answerPrompt(path);
    CZelDoc doc;
    ASSERT_TRUE(doc.onCommand(c.command));
    const std::string saved = readFileBytes(path);
    ASSERT_EQ(saved.size(), c.bytes);
    EXPECT_EQ(saved, std::string(reinterpret_cast<const char*>(devCtx().secondMem.data()), c.bytes));
}

INSTANTIATE_TEST_SUITE_P(Table, DocKeys,
                         ::testing::Values(KeyCase{"Mcs96SecurityKeys", 32816, 2, 0, 16},
                                           KeyCase{"TwoEncryptUnits", 32814, 4, 2, 32},
                                           KeyCase{"FourEncryptUnits", 32814, 1, 4, 64}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(Doc, FailedKeySaveLeavesTheOldFile)
{
    selectFakeDevice({2, 0, 0, 0, false, 0x4000});
    // The old text is 16 bytes long, the same as the key this device class saves, so the contents
    // have to be compared and not just the size.
    const std::string path = dir.write("k.key", "previous key....");
    answerPrompt(path);
    AtomicFileWriter::failStep(AtomicFileWriter::Step::Write);
    CZelDoc doc;
    doc.onCommand(32816);
    EXPECT_EQ(readFileBytes(path), "previous key....");
    EXPECT_FALSE(boxes.empty());
}

TEST_F(Doc, ConsoleModeLoadLoadsNothing)
{
    RecordingSession session;
    setProgrammerSession(&session);
    CZelDoc doc;
    g_consoleMode = true;
    EXPECT_EQ(doc.Serialize(false, "x.hex"), 0);
    EXPECT_TRUE(session.named("loadFile").empty());
    g_consoleMode = false;
    // The same call outside console mode reaches the session once, which shows that the mode alone
    // held back the first one.
    doc.Serialize(false, "x.hex");
    EXPECT_EQ(session.named("loadFile").size(), 1u);
    // The session is a local object, so the global pointer is cleared before it goes out of scope.
    setProgrammerSession(nullptr);
}

TEST_F(Doc, LoadOptionsOfTheManagerAndBeforeIt)
{
    manager.options().memType = FILE_MEM_ALL;
    // With separate EEPROM loading on, a request for all memory is narrowed to main memory with
    // configuration.
    optSeparateEepromLoad = 1;
    EXPECT_EQ(getLoadOptions().memType, FILE_MEM_MAIN_CFG);
    EXPECT_EQ(manager.options().memType, FILE_MEM_MAIN_CFG);  // the record itself changes
    // Without a manager the function returns a fallback record. Since that is reset on each call,
    // the 77 written through the first reference is gone at the next call.
    setDocManager(nullptr);
    FileRange& start = getLoadOptions();
    start.from = 77;
    EXPECT_EQ(getLoadOptions().from, 0u);  // reset on every call
    EXPECT_EQ(getLoadOptions().format, FMT_AUTO);
}

TEST_F(Doc, ResetSaveOptionsCoversTheWholeDeviceAndKeepsTheFormat)
{
    manager.options() = FileRange{5, 6, 7, FMT_SREC, 0, 0, 0, 1, FILE_MEM_SECOND};
    CZelDoc doc;
    doc.resetSaveOptions();
    const FileRange& r = manager.options();
    EXPECT_EQ(r.from, 0u);
    // The upper bound is inclusive: 0xFF is the last address of a 0x100-byte device.
    EXPECT_EQ(r.to, 0xFFu);
    EXPECT_EQ(r.offset, 0u);
    EXPECT_EQ(r.init, 1);
    EXPECT_EQ(r.memType, FILE_MEM_ALL);
    EXPECT_EQ(r.format, FMT_SREC);
    EXPECT_EQ(r.isEeprom, 0);
    EXPECT_EQ(r.pof, 1);
}

TEST_F(Doc, CheckSumIsShownThroughTheMessageBox)
{
    ::UiBridge bridge;
    setUiBridge(&bridge);
    std::string text;
    int mode = -1, kind = -1;
    bridge.registerReceiver(Receiver::Frame, [&](const BridgeMsg& msg) -> intptr_t {
        if (msg.code == UM_MESSAGE_BOX) {
            const auto* record = reinterpret_cast<const MessageBoxRecord*>(msg.lParam);
            // The record is reached through a pointer in lParam, so its fields are copied out
            // while the message is being handled.
            text = record->text;
            mode = record->mode;
            kind = record->kind;
        }
        return 0;
    });
    CZelDoc doc;
    doc.showCheckSum("Check summ for all data:", 0, 0x100, getExch(0));
    // The sum is 255 * 256 / 2 = 32640, which is 7f80 in hex.
    EXPECT_EQ(text, "Check summ for all data: 7f80");  // 0 + 1 + ... + 255
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(kind, 128);
    // An empty range gives a CRC of zero, still printed with all eight digits.
    doc.showCrc32("CRC:", 0, 0, getExch(0));
    EXPECT_EQ(text, "CRC: 00000000");
    setUiBridge(nullptr);
}

} // namespace
