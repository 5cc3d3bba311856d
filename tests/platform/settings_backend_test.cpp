// One conformance suite for every settings backend, plus what only the INI
// file can show (its layout, hand edits, failures, concurrent writers).
#include "platform/settings_backend.h"

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

using namespace std::string_literals;

// The stores stay outside the anonymous namespace so that the typed test
// names read "SettingsBackend.Case<IniStore>".
struct IniStore {
    // Declaration order matters: path is built from dir and backend from path. Destruction runs
    // the other way, so the backend is gone before dir is.
    TempDir dir;
    std::string path = dir.file("Tavik Quillon.ini");
    std::unique_ptr<IniSettingsBackend> backend = std::make_unique<IniSettingsBackend>(path);

    // The reference lasts until the next reopened() call, which replaces the object behind it.
    ISettingsBackend& current() { return *backend; }
    // What a later process sees: everything synced, read from the file anew.
    ISettingsBackend& reopened()
    {
        // A failed sync marks the test as failed but lets it go on, so the reads that follow still
        // show what was lost.
        EXPECT_TRUE(backend->sync());
        // The new backend is constructed before the assignment destroys the old one, so for a
        // moment both exist on the same path.
        backend = std::make_unique<IniSettingsBackend>(path);
        return *backend;
    }
};

// There is no file to reopen, so reopened() hands back the same object. The shared cases then
// check the key and value rules for this store, and persistence for IniStore alone.
struct MemoryStore {
    MemorySettingsBackend backend;
    ISettingsBackend& current() { return backend; }
    ISettingsBackend& reopened() { return backend; }
};

namespace {

template <typename Store>
class SettingsBackend : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so no case sees keys left by another.
    Store store;
};

using Stores = ::testing::Types<IniStore, MemoryStore>;
TYPED_TEST_SUITE(SettingsBackend, Stores);

TYPED_TEST(SettingsBackend, NestedKeysReadExistsAndRemoveTree)
{
    // The base class depends on the template parameter, so store is found only through this->.
    ISettingsBackend& s = this->store.current();
    s.write("", "RegVersion", "1");
    // Root value COM3 and subkey COM3 share a name on purpose; the removal below must tell them
    // apart.
    s.write("", "COM3", "a value named like a key");
    s.write("COM3", "chipType", "27C256");
    s.write("zel", "lastDir", "/home/u");
    s.write("zel\\Recent File List", "File1", "/home/u/a.bin");
    s.write("zel\\Recent File List", "File2", "/home/u/b.hex");
    s.write("zel\\Recent File List", "File2", "/home/u/c.hex");  // last write wins

    // From here on s must not be used: with IniStore it refers to a destroyed backend.
    ISettingsBackend& r = this->store.reopened();
    EXPECT_EQ(r.read("", "RegVersion"), "1");
    EXPECT_EQ(r.read("COM3", "chipType"), "27C256");
    EXPECT_EQ(r.read("zel\\Recent File List", "File1"), "/home/u/a.bin");
    EXPECT_EQ(r.read("zel\\Recent File List", "File2"), "/home/u/c.hex");
    EXPECT_TRUE(r.exists("zel", "lastDir"));
    EXPECT_FALSE(r.exists("zel", "File1"));            // belongs to the subkey only
    EXPECT_FALSE(r.exists("zel", "Recent File List"));  // a subkey is not a value
    // A missing value reads as nullopt, which keeps it distinct from a stored empty string.
    EXPECT_EQ(r.read("COM4", "chipType"), std::nullopt);

    // Removing the parent has to take "zel\Recent File List" with it, although that subkey is not
    // named here.
    r.removeTree("zel");
    r.removeTree("COM3");
    ISettingsBackend& after = this->store.reopened();
    EXPECT_FALSE(after.exists("zel", "lastDir"));
    EXPECT_FALSE(after.exists("zel\\Recent File List", "File1"));
    EXPECT_FALSE(after.exists("COM3", "chipType"));
    // Deleting key COM3 leaves the product key's value of the same name.
    EXPECT_EQ(after.read("", "COM3"), "a value named like a key");
    EXPECT_EQ(after.read("", "RegVersion"), "1");

    // The empty key is the root, so this removal must reach the values written directly under it.
    after.removeTree("");
    EXPECT_FALSE(this->store.reopened().exists("", "RegVersion"));
}

TYPED_TEST(SettingsBackend, ValuesRoundTripByteExact)
{
    // The s suffix keeps bytes after an embedded NUL, which a plain literal would lose on
    // conversion to std::string. The first literal is split because a hex escape swallows
    // following hex digits: "\x95" and "3" in one piece would read as \x953.
    const std::string values[] = {
        "155\xD0\xA0\xD0\x95" "3",  // "155РЕ3" in UTF-8
        "\xC0\x41",                 // CP1251 bytes, not UTF-8
        "\xFF\xFE\x00\x01 raw"s,
        "a,b",
        "4, 6",
        "x;y=z \"quoted\" 'single'",
        "  leading and trailing blanks  ",
        "",
        "@ByteArray(looks like Qt)",
        "back\\slash and %41 and /slash",
        "tab\there\r\nnewline",
        "embedded\0nul"s,
        "\xE2\x82\xAC euro, \xF0\x9F\x98\x80 emoji",
    };
    ISettingsBackend& s = this->store.current();
    for (std::size_t i = 0; i < std::size(values); ++i)
        s.write("COM3", "v" + std::to_string(i), values[i]);

    ISettingsBackend& r = this->store.reopened();
    // read() returns an optional, so value 7, the empty string, must come back as a present "" and
    // not as nullopt.
    for (std::size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(r.read("COM3", "v" + std::to_string(i)), values[i]) << "value " << i;
}

TYPED_TEST(SettingsBackend, SlashAndPercentStayInsideOneComponent)
{
    // Each of these must be its own key, none a path of several.
    const std::string keys[] = {"/dev/ttyUSB0", "dev\\ttyUSB0", "dev", "a%2Fb", "a/b", "a\\b"};
    // The pair "a%2Fb" and "a/b" catches a backend that escapes the slash as %2F but leaves the
    // percent sign alone: both would end up under one name.
    ISettingsBackend& s = this->store.current();
    for (const std::string& key : keys)
        s.write(key, "chipType", "chip of " + key);
    s.write("", "odd/name%", "value name with a slash");

    ISettingsBackend& r = this->store.reopened();
    for (const std::string& key : keys)
        EXPECT_EQ(r.read(key, "chipType"), "chip of " + key) << key;
    EXPECT_EQ(r.read("", "odd/name%"), "value name with a slash");

    // This name differs from "dev\ttyUSB0" only in its separators and leading slash, so the
    // removal must leave that key and its parent "dev" untouched.
    r.removeTree("/dev/ttyUSB0");
    ISettingsBackend& after = this->store.reopened();
    EXPECT_FALSE(after.exists("/dev/ttyUSB0", "chipType"));
    EXPECT_TRUE(after.exists("dev\\ttyUSB0", "chipType"));
    EXPECT_TRUE(after.exists("dev", "chipType"));
}

// ---- the INI file itself

std::string iniText(const std::string& path) { return readFileBytes(path); }

TEST(SettingsBackend, IniLayoutHasGeneralAndPortSections)
{
    TempDir dir;
    const std::string path = dir.file("s.ini");
    IniSettingsBackend s(path);
    s.write("", "RegVersion", "1");
    s.write("COM3", "chipType", "AT28C256");
    ASSERT_TRUE(s.sync());
    const std::string text = iniText(path);
    // Header and first entry are searched as one string, so the entry must directly follow its
    // section line. Values of the empty key belong under [General].
    EXPECT_NE(text.find("[General]\nRegVersion=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[COM3]\nchipType=AT28C256\n"), std::string::npos) << text;
}

TEST(SettingsBackend, IniHandWrittenValuesRead)
{
    TempDir dir;
    // The file is written as text, without the backend, so nothing here depends on the backend's
    // own quoting. The comma in 4,6 must not turn the value into a list.
    const std::string path = dir.write("s.ini",
                                       "[General]\n"
                                       "aprgAdvList=4,6\n"
                                       "mainStyles=\"Terminal;9\"\n"  // ';' alone starts a comment
                                       "[COM3]\n"
                                       "chipType=27C64\n");
    IniSettingsBackend s(path);
    EXPECT_EQ(s.read("", "aprgAdvList"), "4,6");
    EXPECT_EQ(s.read("", "mainStyles"), "Terminal;9");
    EXPECT_EQ(s.read("COM3", "chipType"), "27C64");
}

TEST(SettingsBackend, IniSyncReportsAnUnwritableFileAndRecovers)
{
    TempDir dir;
    const std::string path = dir.file("s.ini");
    // A directory blocks the file even when the tests run as root, where removing write permission
    // would not.
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);  // a directory where the file should be
    IniSettingsBackend s(path);
    s.write("", "RegVersion", "1");
    EXPECT_FALSE(s.sync());

    // Once the way is clear the same backend saves, and says so.
    ASSERT_EQ(rmdir(path.c_str()), 0);
    // RegVersion is not written again: the value from the failed sync must still be held and reach
    // the file with this one.
    s.write("COM3", "chipType", "27C64");
    EXPECT_TRUE(s.sync());
    IniSettingsBackend fresh(path);
    EXPECT_EQ(fresh.read("", "RegVersion"), "1");
    EXPECT_EQ(fresh.read("COM3", "chipType"), "27C64");
}

TEST(SettingsBackend, IniTwoProcessesKeepEachOthersKeys)
{
    TempDir dir;
    const std::string path = dir.file("s.ini");
    {
        // The inner scope destroys this backend before the fork, so the children do not inherit a
        // live copy.
        IniSettingsBackend s(path);
        s.write("", "RegVersion", "1");
        ASSERT_TRUE(s.sync());
    }
    // The pipe is a starting gate. Nothing is written to it; a child's read returns 0 once the
    // last write end is closed.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t kids[2];
    for (int i = 0; i < 2; ++i) {
        kids[i] = fork();
        ASSERT_GE(kids[i], 0);
        if (kids[i] == 0) {
            // Without this the child would hold a write end itself and its read would never see
            // end of file.
            close(go[1]);
            // Opening and writing come before the wait, so that the two syncs are what run side by
            // side.
            IniSettingsBackend s(path);
            s.write("COM" + std::to_string(i + 1), "chipType", "chip" + std::to_string(i + 1));
            char c;
            if (read(go[0], &c, 1) != 0)  // both start writing together
                _exit(3);
            // _exit skips destructors and exit handlers, so the child does not destroy its copy of
            // the parent's TempDir. Status 2 means a failed sync, 3 a broken gate.
            _exit(s.sync() ? 0 : 2);
        }
    }
    close(go[0]);
    close(go[1]);  // EOF releases both children at once
    for (pid_t kid : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(kid, &status, 0), kid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    IniSettingsBackend s(path);
    EXPECT_EQ(s.read("COM1", "chipType"), "chip1");
    EXPECT_EQ(s.read("COM2", "chipType"), "chip2");
    EXPECT_EQ(s.read("", "RegVersion"), "1");
}

TEST(SettingsBackend, IniDefaultPath)
{
    // Asking Qt for the base directory keeps the expectation valid where XDG_CONFIG_HOME is set.
    const std::string expected =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() +
        "/Ardo Ltd./Tavik Quillon.ini";
    EXPECT_EQ(IniSettingsBackend::defaultPath(), expected);
}

} // namespace
