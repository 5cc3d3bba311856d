/*
 * Tests NamedMutex, whose locks are files in the runtime directory. create() succeeds even when
 * the name is taken, and owned() tells whether this object got the lock; exists() reports whether
 * someone holds it. The tests follow a lock through release, destruction and a killed holder, then
 * check how names become file names and when create() fails. Each works in a PrivateRuntime, so
 * its locks do not meet those of other programs.
 */
#include "platform/named_mutex.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/runtime_dir.h"
#include "tests/support/temp_dir.h"

namespace {

// A runtime directory of the test's own.
struct PrivateRuntime {
    // Must be declared before xdg, which reads its path while being constructed; on destruction
    // xdg goes first, while the directory still exists.
    TempDir base;
    ScopedEnv xdg{"XDG_RUNTIME_DIR", base.path().c_str()};
    std::string dir() const { return base.path() + "/zel"; }
};

// A set, so comparisons do not depend on the order in which the directory lists its files.
std::set<std::string> filesIn(const std::string& dir)
{
    const std::vector<std::string> names = dirEntries(dir);
    return {names.begin(), names.end()};
}

} // namespace

TEST(NamedMutex, SecondCreateInOneProcessIsUnownedAndExists)
{
    PrivateRuntime rt;
    NamedMutex first;
    ASSERT_TRUE(first.create("COM3")) << first.error();
    EXPECT_TRUE(first.owned());

    // A lock that belongs to the process, as with fcntl(F_SETLK), would be granted again here; the
    // second object must be turned down even so.
    NamedMutex second;
    ASSERT_TRUE(second.create("COM3")) << second.error();
    EXPECT_FALSE(second.owned());
    EXPECT_TRUE(NamedMutex::exists("COM3"));
    EXPECT_FALSE(NamedMutex::exists("COM4"));
    EXPECT_FALSE(filesIn(rt.dir()).count("COM4.lock")) << "exists must not create the file";
}

TEST(NamedMutex, ReleaseAndDestructionFreeTheName)
{
    PrivateRuntime rt;
    NamedMutex a;
    ASSERT_TRUE(a.create("USB0"));
    // The object stays alive, so the name is freed by release() itself and not by the destructor.
    a.release();
    EXPECT_FALSE(a.owned());
    EXPECT_FALSE(NamedMutex::exists("USB0"));
    {
        NamedMutex scoped;
        ASSERT_TRUE(scoped.create("USB0"));
        EXPECT_TRUE(scoped.owned());
        EXPECT_TRUE(NamedMutex::exists("USB0"));
    }
    EXPECT_FALSE(NamedMutex::exists("USB0"));
    NamedMutex again;
    ASSERT_TRUE(again.create("USB0"));
    EXPECT_TRUE(again.owned());
}

TEST(NamedMutex, KilledHolderReleasesTheLock)
{
    PrivateRuntime rt;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports 'y' once it holds the lock, then sleeps until it is killed, so no
    // destructor gets to release anything. _exit keeps it from running the test program's own
    // cleanup.
    if (child == 0) {
        NamedMutex held;
        char ok = held.create("zel_mutex_USB0") && held.owned() ? 'y' : 'n';
        if (write(ready[1], &ok, 1) != 1)
            _exit(2);
        for (;;)
            pause();
    }
    // Without this the read below would hang if the child died before writing.
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    ASSERT_EQ(ok, 'y');

    EXPECT_TRUE(NamedMutex::exists("zel_mutex_USB0"));
    NamedMutex whileHeld;
    ASSERT_TRUE(whileHeld.create("zel_mutex_USB0"));
    EXPECT_FALSE(whileHeld.owned());

    kill(child, SIGKILL);
    int status = 0;
    // The wait is needed: kill() can return before the child is gone and its descriptors are
    // closed.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_FALSE(NamedMutex::exists("zel_mutex_USB0"));
    NamedMutex after;
    ASSERT_TRUE(after.create("zel_mutex_USB0"));
    EXPECT_TRUE(after.owned());
}

TEST(NamedMutex, NamesMapToDistinctFilesInsideTheDirectory)
{
    PrivateRuntime rt;
    // '/' becomes %2F, space %20 and '%' itself %25. Escaping '%' keeps "/dev/ttyUSB0" apart from
    // a name that already reads "%2Fdev%2FttyUSB0", and without slashes "../../escape" stays one
    // file name inside the directory.
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {
        {"COM3", "COM3.lock"},
        {"zel_mutex_USB0", "zel_mutex_USB0.lock"},
        {"/dev/ttyUSB0", "%2Fdev%2FttyUSB0.lock"},
        {"%2Fdev%2FttyUSB0", "%252Fdev%252FttyUSB0.lock"},
        {"../../escape", "..%2F..%2Fescape.lock"},
        {"a b", "a%20b.lock"},
    };
    // All the locks are held together, so two names that shared a file would leave the second one
    // unowned.
    std::vector<std::unique_ptr<NamedMutex>> held;
    std::set<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(NamedMutex::lockPath(c.name), rt.dir() + "/" + c.file) << c.name;
        held.push_back(std::make_unique<NamedMutex>());
        ASSERT_TRUE(held.back()->create(c.name)) << held.back()->error();
        EXPECT_TRUE(held.back()->owned()) << c.name;
        expected.insert(c.file);
    }
    EXPECT_EQ(filesIn(rt.dir()), expected);
    // Nothing but the runtime directory may appear beside it, so no name got out.
    EXPECT_EQ(filesIn(rt.base.path()), std::set<std::string>{"zel"});
}

TEST(NamedMutex, RefusedDirectoryOrUnopenableFileFailsCreate)
{
    PrivateRuntime rt;
    {
        // A directory where the lock file should be.
        ASSERT_TRUE(runtimeDir().ok());
        // The runtimeDir() call above has already made the parent directory that mkdir needs.
        ASSERT_EQ(mkdir(NamedMutex::lockPath("COM7").c_str(), 0700), 0);
        NamedMutex m;
        EXPECT_FALSE(m.create("COM7"));
        EXPECT_FALSE(m.owned());
        EXPECT_NE(m.error().find("COM7.lock"), std::string::npos) << m.error();
    }
    {
        // Kept for last, because from here on no lock in this directory can be made. The error
        // names the directory, lockPath() gives an empty string and exists() says false.
        chmod(rt.dir().c_str(), 0755);  // the runtime directory is now refused
        NamedMutex m;
        EXPECT_FALSE(m.create("COM3"));
        EXPECT_NE(m.error().find(rt.dir()), std::string::npos) << m.error();
        EXPECT_EQ(NamedMutex::lockPath("COM3"), "");
        EXPECT_FALSE(NamedMutex::exists("COM3"));
    }
}
