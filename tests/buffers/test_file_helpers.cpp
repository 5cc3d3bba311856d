/*
 * Checks loading and saving of device files: choice of format, messages, result codes and what
 * remains on disk after a failure. Calls enter through fileLoadSave, or directly through
 * blockFileIo, saveFuseFile, loadEncryptFile and the stream writers, and the outcome is read back
 * from the buffers, the recorded messages and a temporary directory. Failures are produced by a
 * stream that stops accepting data and by a switch in AtomicFileWriter that makes a chosen step
 * fail. That switch is shared state, so a test that sets it must also set it back.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include "buffers/block_file.h"
#include "buffers/fuse_map.h"
#include "buffers/jedec.h"
#include "common/atomic_file.h"
#include "common/run_mode.h"
#include "tests/buffers/buffers_fixture.h"
#include "tests/buffers/record_text.h"
#include "tests/support/temp_dir.h"

namespace {

class FileHelpers : public BuffersTest {
protected:
    // The base set-up resets the file helpers, so it has to run before the recording hooks are put
    // in place.
    void SetUp() override
    {
        BuffersTest::SetUp();
        fileHelperHooks().notifyOpStart = [this] { ops.push_back("start"); };
        fileHelperHooks().opResult = [this](const std::string& title, int result, const std::string& detail) {
            ops.push_back(title + " " + std::to_string(result) + " " + detail);
        };
    }
    // Each file operation adds two entries: "start", then its title, result code and path.
    std::vector<std::string> ops;
    TempDir dir;
};

TEST_F(FileHelpers, MemoryChipTriesPofFirst)
{
    setupDevice({64, 0, 0xFF});
    std::string path = dir.write("data.hex", ihex(0, 0, "\x11\x22"));
    EXPECT_EQ(fileLoadSave(FILE_MEM_ALL, 1, 0, 64, 0, path, "rb", FMT_AUTO), 0);
    EXPECT_EQ(mainBytes(0, 3), "\x11\x22\xFF") << "automatic: not POF, so the block reader";
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(ops, (std::vector<std::string>{"start", "File Load 0 " + path}));

    ops.clear();
    // Asking for POF explicitly rules out the fallback to the block reader, so the same file now
    // ends in a message and -3.
    EXPECT_EQ(fileLoadSave(FILE_MEM_ALL, 1, 0, 64, 0, path, "rb", FMT_POF), -3);
    EXPECT_EQ(shown(), std::vector<std::string>{"File " + path + " is not POF format"});
    EXPECT_EQ(ops, (std::vector<std::string>{"start", "File Load -3 " + path}));
}

TEST_F(FileHelpers, MemoryChipPofSaveAndLoad)
{
    setupDevice({1024, 0, 0xFF});
    DeviceContext& d = devCtx();
    for (int i = 0; i < 1024; ++i)
        d.mainBuf[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);
    std::string path = dir.file("mem.pof");
    EXPECT_EQ(fileLoadSave(FILE_MEM_ALL, 0, 0, 1024, 0, path, "wb", FMT_POF), 0);
    EXPECT_EQ(readFileBytes(path).substr(0, 4), std::string("POF\0", 4));
    // The buffer is wiped so that the values checked below can come from nowhere but the file.
    std::fill(d.mainBuf.begin(), d.mainBuf.end(), 0x00);
    EXPECT_EQ(fileLoadSave(FILE_MEM_ALL, 1, 0, 1024, 0, path, "rb", FMT_AUTO), 0);
    EXPECT_EQ(d.mainBuf[1023], 1023 & 0xFF);
    EXPECT_EQ(d.mainBuf[1024], 0x00) << "spare bytes untouched";
}

TEST_F(FileHelpers, UnopenableFile)
{
    setupDevice({64, 0});
    std::string missing = dir.file("missing.bin");
    g_consoleMode = true;
    EXPECT_EQ(fileLoadSave(FILE_MEM_ALL, 1, 0, 64, 0, missing, "rb", FMT_AUTO), -1);
    EXPECT_EQ(shown("con"), std::vector<std::string>{"Can't open " + missing});
    // Even an open that fails is reported as a finished operation.
    EXPECT_EQ(ops.back(), "File Load -1 " + missing);

    // In window mode the block reader tries once more and says so again.
    g_consoleMode = false;
    ui.clear();
    EXPECT_EQ(fileLoadSave(FILE_MEM_ALL, 1, 0, 64, 0, missing, "rb", FMT_POF), -1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"Can't open " + missing, "Can't open " + missing}));
}

TEST_F(FileHelpers, FuseMapWriterChosenByTheDefaultExtension)
{
    setupDevice({64, 9, 0x00, 8, 32});
    setFuse(1, 3);
    std::string ext;
    // The hook reads ext by reference, so each case below changes the extension without installing
    // it again.
    bufferHooks().defaultExtension = [&] { return ext; };
    struct Case {
        const char* ext;
        std::string start;
    } cases[] = {{"jed", "\x02qm505"}, {"JED", "\x02qm505"}, {"pof", std::string("POF\0", 4)}, {"", std::string("POF\0", 4)}};
    // The extension is compared without regard to case, and an empty one leads to POF.
    for (const Case& c : cases) {
        ext = c.ext;
        std::string path = dir.file(std::string("fuses.") + (c.ext[0] ? c.ext : "none"));
        EXPECT_EQ(fileLoadSave(FILE_MEM_ALL, 0, 0, 64, 0, path, "wb", FMT_AUTO), 0) << c.ext;
        EXPECT_EQ(readFileBytes(path).substr(0, c.start.size()), c.start) << c.ext;
        fillFuses(0);
        // The second argument is 0 here just as in the save above, so for a fuse device the mode
        // "rb" is what makes this a load.
        EXPECT_EQ(fileLoadSave(FILE_MEM_ALL, 0, 0, 64, 0, path, "rb", FMT_AUTO), 0) << c.ext;
        EXPECT_NE(getFuse(3), 0) << c.ext;
    }
    // Four cases, each with a save and a load of two entries: 4 * 2 * 2.
    EXPECT_EQ(ops.size(), 16u);
    EXPECT_EQ(ops[1], "File Save 0 " + dir.file("fuses.jed"));
}

TEST_F(FileHelpers, EncryptFileNeedsEveryByte)
{
    DeviceContext& d = devCtx();
    std::string shortFile = dir.write("short.enc", "abc");
    std::string full = dir.write("full.enc", "abcdefgh");
    auto before = d.secondMem;
    EXPECT_EQ(loadEncryptFile(shortFile, 8), -1);
    EXPECT_EQ(shown(), std::vector<std::string>{"Read file error"});
    EXPECT_EQ(d.secondMem, before) << "a short file changes nothing";
    EXPECT_EQ(loadEncryptFile(full, 8), 0);
    // The ninth byte is still 0xFF, which shows that exactly the eight requested bytes were
    // stored.
    EXPECT_EQ(std::string(d.secondMem.begin(), d.secondMem.begin() + 9), "abcdefgh\xFF");
    EXPECT_EQ(loadEncryptFile(dir.file("none.enc"), 8), -1);
    EXPECT_EQ(shown().back(), "Can't open " + dir.file("none.enc"));
}

// A stream that accepts limit bytes and then fails.
struct FailingSink {
    std::size_t limit;
    std::size_t taken = 0;
};

// Opens a write stream on top of the sink. The stream keeps a pointer to it, so the sink must
// outlive the stream, including the flush done by fclose.
FILE* failAfter(FailingSink& sink)
{
    cookie_io_functions_t io{};
    io.write = [](void* c, const char*, size_t n) -> ssize_t {
        auto* s = static_cast<FailingSink*>(c);
        // A block that would cross the limit is refused whole, so taken never exceeds limit.
        if (s->taken + n > s->limit)
            return -1;
        s->taken += n;
        return static_cast<ssize_t>(n);
    };
    FILE* fp = fopencookie(&sink, "w", io);
    setvbuf(fp, nullptr, _IOFBF, 256);
    return fp;
}

TEST_F(FileHelpers, WritersReportAFailingStream)
{
    setupDevice({0x4000, 0, 0xFF});
    std::fill(devCtx().mainBuf.begin(), devCtx().mainBuf.end(), 0);
    for (uint32_t format : {FMT_BINARY, FMT_HEX, FMT_SREC}) {
        SCOPED_TRACE(format);
        ui.clear();
        // 1000 bytes are far fewer than the 0x4000 bytes of the image, so each format hits the
        // limit before its output is complete.
        FailingSink sink{1000};
        FILE* fp = failAfter(sink);
        int r = format == FMT_BINARY ? writeBinary(FILE_MEM_ALL, 0, 0x4000, 0, fp)
                                     : writeRecords(FILE_MEM_ALL, 0, 0x4000, 0, fp, format);
        std::fclose(fp);
        EXPECT_EQ(r, -1);
        // One message is expected, however many writes failed.
        EXPECT_EQ(shown(), std::vector<std::string>{"Write file error"});
    }
}

TEST_F(FileHelpers, FailedSaveKeepsTheOldFile)
{
    setupDevice({256, 0, 0x00});
    devCtx().mainBuf[0] = 0x42;
    using Step = AtomicFileWriter::Step;
    // A failure to create the file is reported as an open error with the path after it, which is
    // why the check below compares just the start of the text. The later steps share the write
    // error.
    struct Case {
        Step step;
        const char* message;
    } cases[] = {{Step::Create, "Can't open "}, {Step::Write, "Write file error"}, {Step::Flush, "Write file error"},
                 {Step::Rename, "Write file error"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        // A fresh directory for each case lets the listing below show any leftover of that case
        // alone.
        TempDir here;
        std::string path = here.write("old.hex", "old content\n");
        ::chmod(path.c_str(), 0640);
        ui.clear();
        AtomicFileWriter::failStep(c.step);
        EXPECT_NE(blockFileIo(FILE_MEM_ALL, 0, 0, 256, 0, path, "wb", FMT_HEX), 0);
        // The chosen step stays set to fail until it is cleared, so it is switched off before the
        // checks and the next case.
        AtomicFileWriter::failStep(Step::None);
        EXPECT_EQ(readFileBytes(path), "old content\n");
        EXPECT_EQ(dirEntries(here.path()), std::vector<std::string>{"old.hex"}) << "no temporary file left";
        ASSERT_EQ(shown().size(), 1u);
        EXPECT_EQ(shown()[0].substr(0, std::string(c.message).size()), c.message);
    }
}

TEST_F(FileHelpers, SaveReplacesAndKeepsPermissions)
{
    setupDevice({256, 0, 0x00});
    devCtx().mainBuf[0] = 0x42;
    // The mode given to this file, 0604, is not one that a newly created file gets under the usual
    // umask settings, so finding it afterwards shows that it was carried over.
    std::string path = dir.write("keep.bin", "old");
    ::chmod(path.c_str(), 0604);
    EXPECT_EQ(blockFileIo(FILE_MEM_ALL, 0, 0, 4, 0, path, "wb", FMT_BINARY), 0);
    EXPECT_EQ(readFileBytes(path), std::string("\x42\0\0\0", 4));
    struct stat st {};
    ::stat(path.c_str(), &st);
    // The mask removes the file type bits from st_mode and leaves the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(dirEntries(dir.path()), std::vector<std::string>{"keep.bin"});
    // Not a regular file: written in place.
    EXPECT_EQ(blockFileIo(FILE_MEM_ALL, 0, 0, 4, 0, "/dev/null", "wb", FMT_HEX), 0);
}

TEST_F(FileHelpers, FailedFuseSaveKeepsTheOldFile)
{
    setupDevice({64, 9, 0x00, 8, 32});
    std::string path = dir.write("old.jed", "old");
    FileRange range;
    // Failing at the rename is the latest point: the new content is already written, yet the old
    // file must still be in place.
    AtomicFileWriter::failStep(AtomicFileWriter::Step::Rename);
    EXPECT_EQ(saveFuseFile(path, range), -1);
    AtomicFileWriter::failStep(AtomicFileWriter::Step::None);
    EXPECT_EQ(readFileBytes(path), "old");
    EXPECT_EQ(shown(), std::vector<std::string>{"Write file error"});
    // The same range with pof set selects the POF writer, and this save also shows that a failed
    // one does not block the next.
    range.pof = 1;
    EXPECT_EQ(saveFuseFile(path, range), 0);
    EXPECT_EQ(readFileBytes(path).substr(0, 3), "POF");
}

} // namespace
