// What a save replaces and what a load reads: links, protected files,
// leftovers of a killed save, files that are not regular, Ctrl+C.

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "buffers/block_file.h"
#include "buffers/fuse_map.h"
#include "common/atomic_file.h"
#include "common/run_mode.h"
#include "tests/buffers/buffers_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// The length is passed because the bytes after 0x42 are zeros; built from the literal alone, the
// string would end after one byte.
const std::string kSaved("\x42\0\0\0", 4);  // what save() writes

bool isTempOf(const std::string& entry, const std::string& name)
{
    const std::string prefix = "." + name + ".zel-save-";
    // Accepts a name such as ".a.bin.zel-save-LIVE01": the prefix and then exactly six more
    // characters, whatever they are.
    return entry.size() == prefix.size() + 6 && entry.compare(0, prefix.size(), prefix) == 0;
}

// Every test starts with a buffer whose first byte is 0x42, so a save of four bytes is recognised
// by comparing the file with kSaved.
class FileTargets : public BuffersTest {
protected:
    void SetUp() override
    {
        BuffersTest::SetUp();
        setupDevice({256, 0, 0x00});
        devCtx().mainBuf[0] = 0x42;
    }
    // Writes bytes 0 to 3 as plain binary; the tests expect 0 on success and -1 when the target
    // can't be opened.
    int save(const std::string& path) { return blockFileIo(FILE_MEM_ALL, 0, 0, 4, 0, path, "wb", FMT_BINARY); }
    TempDir dir;
};

TEST_F(FileTargets, SaveThroughASymbolicLinkRewritesTheFileItNames)
{
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
    const std::string target = dir.write("t.bin", "old");
    struct Case {
        const char* name;
        // The save goes through the first link; later entries are further hops. A relative text
        // counts from the folder of the link itself, so sub/l2.bin leads to sub/l1.bin and from
        // there to t.bin.
        std::vector<std::pair<std::string, std::string>> links;  // link, what it holds
        std::string written;                                      // the file that gets the data
    } cases[] = {
        {"relative, from another folder", {{"sub/l.bin", "../t.bin"}}, "t.bin"},
        {"absolute", {{"l.bin", target}}, "t.bin"},
        {"a link to a link", {{"sub/l2.bin", "l1.bin"}, {"sub/l1.bin", "../t.bin"}}, "t.bin"},
        {"dangling: the named file is made", {{"d.bin", "sub/new.bin"}}, "sub/new.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Put back for each case: the case before may have left kSaved in t.bin, and then the
        // check would pass without any write.
        dir.write("t.bin", "old");
        for (const auto& [link, to] : c.links)
            ASSERT_EQ(::symlink(to.c_str(), dir.file(link).c_str()), 0);
        const std::string saved = dir.file(c.links.front().first);
        ASSERT_EQ(save(saved), 0);
        EXPECT_EQ(readFileBytes(dir.file(c.written)), kSaved);
        // lstat looks at the link itself, where stat would follow it. A save that renamed its new
        // file over the link would leave a regular file here.
        for (const auto& [link, to] : c.links) {
            struct stat st {};
            ASSERT_EQ(::lstat(dir.file(link).c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << link << " stays a link";
            ::unlink(dir.file(link).c_str());
        }
        ::unlink(dir.file("sub/new.bin").c_str());
        // The exact listings also show that no temporary file stays behind, neither beside the
        // link nor beside the file it names.
        EXPECT_EQ(dirEntries(dir.path()), (std::vector<std::string>{"sub", "t.bin"}));
        EXPECT_EQ(dirEntries(dir.file("sub")), std::vector<std::string>{});
    }
    EXPECT_TRUE(shown().empty());

    // A link to what is not a regular file: written in place, as that file.
    ASSERT_EQ(::symlink("/dev/null", dir.file("null.bin").c_str()), 0);
    EXPECT_EQ(save(dir.file("null.bin")), 0);
    EXPECT_EQ(dirEntries(dir.path()), (std::vector<std::string>{"null.bin", "sub", "t.bin"}));

    // The link names itself, so resolving it never reaches a file; the save must fail with the
    // path the user gave, not hang.
    ASSERT_EQ(::symlink("loop.bin", dir.file("loop.bin").c_str()), 0);
    EXPECT_EQ(save(dir.file("loop.bin")), -1);
    EXPECT_EQ(shown(), std::vector<std::string>{"Can't open " + dir.file("loop.bin")});
}

TEST_F(FileTargets, SaveToAFileWithSeveralHardLinksKeepsItsInode)
{
    // The old text is longer than four bytes on purpose: a write in place that did not cut the
    // file would leave its tail, and the comparison with kSaved would fail.
    const std::string a = dir.write("a.bin", "old contents, longer than the new ones");
    const std::string b = dir.file("b.bin");
    ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
    struct stat before {};
    ::stat(a.c_str(), &before);
    ASSERT_EQ(save(a), 0);
    EXPECT_EQ(readFileBytes(b), kSaved) << "the other name sees the new contents";
    struct stat after {};
    ::stat(a.c_str(), &after);
    // Renaming a new file over a.bin would give that name another inode and leave b.bin with the
    // old contents, so the inode and the link count of 2 must both survive.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(dirEntries(dir.path()), (std::vector<std::string>{"a.bin", "b.bin"}));
}

TEST_F(FileTargets, TemporaryNameOfALongNameFits)
{
    // With ".bin" the name is exactly NAME_MAX long. The usual temporary name adds 17 characters
    // (a dot, ".zel-save-" and six more), so it can't carry the whole name here.
    const std::string name(NAME_MAX - 4, 'n');
    const std::string path = dir.write(name + ".bin", "old");
    ASSERT_EQ(save(path), 0);
    EXPECT_EQ(readFileBytes(path), kSaved);
    EXPECT_EQ(dirEntries(dir.path()), std::vector<std::string>{name + ".bin"});
}

// Runs body as a user who is not the owner: in this process when it does not
// run as root, else in a child that became nobody.  Gives body's text, or a
// text saying why body could not run (which the caller's check then shows).
std::string asAnotherUser(const std::function<std::string()>& body)
{
    // Root passes the permission checks whatever the mode bits say, so the body would prove
    // nothing if it ran as root.
    if (::geteuid() != 0)
        return body();
    // The child works on its own copy of memory; the pipe is the way its text gets back.
    int fds[2];
    if (::pipe(fds) != 0)
        return "no pipe to the child";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // The group goes first, since after setuid the process no longer has the right to change
        // it. Status 77 is kept for this refusal, and _exit leaves without running the test
        // program's exit handlers in the child.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(77);
        const std::string text = body();
        ssize_t n = ::write(fds[1], text.data(), text.size());
        ::_exit(n == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string text;
    char buf[512];
    // The loop ends when the last write end is closed, so the parent has to close its own copy
    // before reading. Reading comes before waitpid because a child with more text than the pipe
    // holds would block until somebody reads.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // WEXITSTATUS means something only after a normal exit, so this check stands before the one
    // for 77.
    if (!WIFEXITED(status))
        return "the child did not end normally";
    if (WEXITSTATUS(status) == 77)
        return "setuid to nobody was refused";
    return text;
}

// Modes 0444 and 0555 deny writing to the owner as well, so the expected result is the same when
// the body runs in this process without root.
TEST_F(FileTargets, SaveRefusesWhatTheUserMayNotWrite)
{
    // The folder is open to everyone; in it a protected file and a protected folder.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string locked = dir.write("locked.bin", "protected");
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    const std::string closed = dir.file("closed");
    ASSERT_EQ(::mkdir(closed.c_str(), 0555), 0);
    const std::string inClosed = closed + "/new.bin";

    // What the body adds to ui may stay in a child process, so return values and messages are
    // packed into the returned text, one line for each path.
    const std::string text = asAnotherUser([&] {
        // Keeps a folder that can't be reached apart from a refused save; otherwise "Can't open"
        // would appear for the wrong reason.
        if (::access(dir.path().c_str(), W_OK | X_OK) != 0)
            return "the other user cannot reach " + dir.path();
        std::string out;
        for (const std::string& path : {locked, inClosed}) {
            ui.clear();
            out += std::to_string(save(path));
            for (const std::string& s : shown())
                out += "|" + s;
            out += "\n";
        }
        return out;
    });
    EXPECT_EQ(text, "-1|Can't open " + locked + "\n-1|Can't open " + inClosed + "\n");
    EXPECT_EQ(readFileBytes(locked), "protected");
    struct stat st {};
    ::stat(locked.c_str(), &st);
    // The mask drops the file type bits and keeps the permissions, which a refused save must not
    // have changed.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(dirEntries(dir.path()), (std::vector<std::string>{"closed", "locked.bin"}));
    EXPECT_EQ(dirEntries(closed), std::vector<std::string>{});
}

// SIGKILL can't be caught, so no destructor runs in the child and its temporary file stays on
// disk. The parent then saves to the same path and looks at what is gone.
TEST_F(FileTargets, NextSaveRemovesTheLeftoverOfAKilledOne)
{
    const std::string path = dir.write("a.bin", "old");
    pid_t pid = ::fork();
    if (pid == 0) {
        AtomicFileWriter out;
        FILE* fp = out.open(path);
        if (fp) {
            std::fputs("half of a save", fp);
            std::fflush(fp);
        }
        ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Makes sure the signal ended the child; had it reached _exit, the leftover would not be that
    // of a killed save.
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> left = dirEntries(dir.path());
    ASSERT_EQ(left.size(), 2u);
    // The leading dot sorts before "a", so the leftover is the first entry.
    EXPECT_TRUE(isTempOf(left[0], "a.bin")) << left[0];
    EXPECT_EQ(readFileBytes(path), "old");

    // A save of a.bin in progress (its lock held) and a leftover of another
    // file stay.
    const std::string live = dir.write(".a.bin.zel-save-LIVE01", "");
    int fd = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // flock locks belong to the open file, not to the process, so a save in this same process
    // still finds the lock taken. Closing fd releases it, hence the close after the save.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    dir.write(".b.bin.zel-save-OTHER1", "");
    ASSERT_EQ(save(path), 0);
    ::close(fd);
    EXPECT_EQ(readFileBytes(path), kSaved);
    EXPECT_EQ(dirEntries(dir.path()),
              (std::vector<std::string>{".a.bin.zel-save-LIVE01", ".b.bin.zel-save-OTHER1", "a.bin"}));
}

// Sets the global Ctrl+C flag back after each test, or the next load in this process would start
// out as interrupted.
class DataLoads : public FileTargets {
protected:
    void TearDown() override
    {
        g_ctrlCPressed = false;
        FileTargets::TearDown();
    }
};

TEST_F(DataLoads, WhatIsNotARegularFileIsRefused)
{
    g_consoleMode = true;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // nobody writes it: a read would wait for ever
    // A device without an end, a pipe without a writer and a folder: each must be turned down
    // before any byte reaches the buffer.
    for (const std::string& path : {std::string("/dev/zero"), fifo, dir.path()}) {
        SCOPED_TRACE(path);
        ui.clear();
        EXPECT_EQ(fileLoadSave(FILE_MEM_ALL, 1, 0, 256, 0, path, "rb", FMT_AUTO), -1);
        EXPECT_EQ(shown("con"), std::vector<std::string>{"Can't open " + path});
        EXPECT_EQ(devCtx().mainBuf[0], 0x42) << "the buffer is untouched";
    }
}

TEST_F(DataLoads, CtrlCEndsALongLoadWithTheReadError)
{
    const std::string big = dir.file("big.bin");
    const uint64_t size = uint64_t{1} << 30;  // sparse: zeros that take a while to read
    {
        int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        ::close(fd);
    }
    struct Case {
        const char* name;
        uint32_t cls, devSize, format;
    } cases[] = {
        {"automatic", 0, 256, FMT_AUTO},
        {"Intel HEX", 0, 256, FMT_HEX},
        {"S-record", 0, 256, FMT_SREC},
        {"fuse map", 9, 64, FMT_AUTO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setupDevice({c.devSize, c.cls, 0x00, 8, static_cast<uint16_t>(c.cls ? 32 : 0)});
        // The case before left the flag set, which would stop this load before its first read.
        g_ctrlCPressed = false;
        uint64_t read = 0;
        setDataReadObserver([&](uint64_t done) {
            read = done;
            g_ctrlCPressed = true;  // as the console handler after the first read
        });
        ui.clear();
        EXPECT_EQ(fileLoadSave(FILE_MEM_ALL, 0, 0, c.devSize, 0, big, "rb", c.format), -1);
        EXPECT_EQ(shown(), std::vector<std::string>{"Read file error"});
        EXPECT_GT(read, 0u);
        // 2 MiB of a 1 GiB file leaves room for one large block, but not for a load that goes on
        // after the flag is set.
        EXPECT_LE(read, uint64_t{2} << 20) << "stopped after the first read";
    }
}

} // namespace
