/*
 * Checks the rules for private directories: a real directory, owned by the current user, with mode
 * 0700. runtimeDir() picks its place from XDG_RUNTIME_DIR or falls back to /tmp, pipeDir() lets
 * TAVIK_PIPE_DIR override that, and securePrivateDir() is given a path directly. The tests build
 * real directories with good and bad modes, types and owners, then check the path or the wording
 * of the refusal.
 */
#include "platform/runtime_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace {

// lstat looks at a symbolic link itself, not at its target. The mask drops the file type and keeps
// the permission, setuid, setgid and sticky bits.
mode_t modeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The umask belongs to the whole process, so it is put back even when an ASSERT returns early.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_old(umask(mask)) {}
    ~ScopedUmask() { umask(m_old); }

private:
    mode_t m_old;
};

TEST(RuntimeDir, CreatedWithMode0700UnderXdgRuntimeDir)
{
    TempDir base;
    // The trailing slash must not show up doubled in the resulting path.
    ScopedEnv xdg("XDG_RUNTIME_DIR", (base.path() + "/").c_str());
    DirResult dir;
    {
        // mkdir with 0700 under this mask yields 0500, so the expected 0700 needs the mode to be
        // set after creation.
        ScopedUmask mask(0277);  // would leave the owner without write
        dir = runtimeDir();
    }
    ASSERT_TRUE(dir.ok()) << dir.error;
    EXPECT_EQ(dir.path, base.path() + "/zel");
    EXPECT_EQ(modeOf(dir.path), 0700u);
    // The second call accepts what the first made.
    DirResult again = runtimeDir();
    EXPECT_TRUE(again.ok()) << again.error;
    EXPECT_EQ(again.path, dir.path);
}

TEST(RuntimeDir, FallsBackToTmpPerUser)
{
    ScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
    const std::string expected = "/tmp/zel-" + std::to_string(geteuid());
    DirResult dir = runtimeDir();
    // This path is shared with the rest of the machine and may already exist in a state that is
    // refused, so both outcomes pass as long as the right path is named.
    if (dir.ok())
        EXPECT_EQ(dir.path, expected);
    else
        EXPECT_NE(dir.error.find(expected), std::string::npos) << dir.error;
}

TEST(RuntimeDir, UnsafeExistingPathsAreRefused)
{
    TempDir base;
    const std::string good = base.file("good");
    ASSERT_EQ(mkdir(good.c_str(), 0700), 0);

    struct Case {
        const char* name;
        // A function, so each bad path is built only when its row runs.
        std::function<std::string()> make;  // returns the path to check
        const char* why;
    };
    const Case cases[] = {
        {"mode 0755",
         [&] {
             std::string p = base.file("open");
             mkdir(p.c_str(), 0700);
             // mkdir's mode is cut by the umask; chmod sets the exact bits.
             chmod(p.c_str(), 0755);
             return p;
         },
         "mode 0755"},
        {"mode 0710",
         [&] {
             std::string p = base.file("group");
             mkdir(p.c_str(), 0700);
             // Search permission for the group alone is already too much.
             chmod(p.c_str(), 0710);
             return p;
         },
         "mode 0710"},
        {"symlink to a good directory",
         [&] {
             // The target would pass by itself, so the link is the only reason to refuse.
             std::string p = base.file("link");
             EXPECT_EQ(symlink(good.c_str(), p.c_str()), 0);
             return p;
         },
         "symbolic link"},
        {"regular file", [&] { return base.write("file", "x"); }, "not a directory"},
        {"missing parent", [&] { return base.file("no/such"); }, "cannot create"},
    };
    for (const Case& c : cases) {
        const std::string path = c.make();
        DirResult dir = securePrivateDir(path);
        EXPECT_FALSE(dir.ok()) << c.name;
        // A refusal leaves the path empty, so a caller that ignores the error has no directory to
        // use.
        EXPECT_TRUE(dir.path.empty()) << c.name;
        EXPECT_NE(dir.error.find(path), std::string::npos) << c.name << ": " << dir.error;
        EXPECT_NE(dir.error.find(c.why), std::string::npos) << c.name << ": " << dir.error;
    }
    // The same rules hold for the runtime directory itself.
    ScopedEnv xdg("XDG_RUNTIME_DIR", base.path().c_str());
    ASSERT_EQ(mkdir(base.file("zel").c_str(), 0755), 0);
    chmod(base.file("zel").c_str(), 0755);
    EXPECT_FALSE(runtimeDir().ok());
}

TEST(RuntimeDir, ForeignOwnerIsRefused)
{
    // Only root may change the owner. The mode stays 0700, which leaves the owner as the only
    // thing wrong.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a directory away";
    TempDir base;
    const std::string p = base.file("foreign");
    ASSERT_EQ(mkdir(p.c_str(), 0700), 0);
    ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
    DirResult dir = securePrivateDir(p);
    EXPECT_FALSE(dir.ok());
    EXPECT_NE(dir.error.find("owned by uid 65534"), std::string::npos) << dir.error;
}

TEST(RuntimeDir, PipeDirHonoursTavikPipeDir)
{
    TempDir base;
    ScopedEnv xdg("XDG_RUNTIME_DIR", base.path().c_str());
    {
        ScopedEnv pipes("TAVIK_PIPE_DIR", nullptr);
        // Without the override the pipe directory is the runtime directory.
        EXPECT_EQ(pipeDir().path, base.path() + "/zel");
    }
    {
        const std::string p = base.file("pipes");  // missing: created
        ScopedEnv pipes("TAVIK_PIPE_DIR", p.c_str());
        DirResult dir = pipeDir();
        ASSERT_TRUE(dir.ok()) << dir.error;
        EXPECT_EQ(dir.path, p);
        EXPECT_EQ(modeOf(p), 0700u);
    }
    {
        const std::string p = base.file("shared");
        ASSERT_EQ(mkdir(p.c_str(), 0700), 0);
        // A directory named by the variable is held to the same rules: 0777 is refused, not
        // corrected.
        chmod(p.c_str(), 0777);
        ScopedEnv pipes("TAVIK_PIPE_DIR", p.c_str());
        EXPECT_FALSE(pipeDir().ok());
    }
}

} // namespace
