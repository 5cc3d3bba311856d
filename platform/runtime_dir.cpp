/*
 * Picks a private directory from the environment or a per-user default, creates it if needed and
 * accepts it only after checking type, owner and mode. runtimeDir and pipeDir choose the path and
 * both end in securePrivateDir, which normalises it first and reports the first rule that fails.
 * No result is cached, so each call reads the environment and checks the disk again.
 */
#include "platform/runtime_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

DirResult refused(const std::string& path, const std::string& why)
{
    return {"", "private directory " + path + ": " + why};
}

std::string octalMode(mode_t mode)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
    return buf;
}

// Absolute, without trailing slashes ("/" stays "/").
std::string normalise(const std::string& path)
{
    std::string p = path;
    if (!p.empty() && p[0] != '/') {
        char* cwd = getcwd(nullptr, 0);
        if (cwd) {
            std::string base = cwd;
            std::free(cwd);
            // A base of "/" is dropped, so "run" becomes "/run" and not "//run".
            p = (base == "/" ? "" : base) + "/" + p;
        }
    }
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

const char* nonEmptyEnv(const char* name)
{
    const char* v = std::getenv(name);
    return (v && *v) ? v : nullptr;
}

} // namespace

DirResult securePrivateDir(const std::string& rawPath)
{
    if (rawPath.empty())
        return {"", "private directory: empty path"};
    const std::string path = normalise(rawPath);

    bool created = false;
    // Creating first and looking afterwards leaves no gap between a test and the mkdir; EEXIST
    // just means the checks below decide. Only the last component is made, so the parent must
    // exist.
    if (mkdir(path.c_str(), 0700) == 0) {
        created = true;
    } else if (errno != EEXIST) {
        return refused(path, std::string("cannot create: ") + std::strerror(errno));
    }
    // The umask may have dropped owner bits of a directory we just made.
    if (created && chmod(path.c_str(), 0700) != 0)
        return refused(path, std::string("cannot set mode 0700: ") + std::strerror(errno));

    // lstat looks at a link itself, and normalise has cut trailing slashes, which would make the
    // system follow it.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return refused(path, std::string("cannot examine: ") + std::strerror(errno));
    if (S_ISLNK(st.st_mode))
        return refused(path, "is a symbolic link");
    if (!S_ISDIR(st.st_mode))
        return refused(path, "is not a directory");
    if (st.st_uid != geteuid())
        return refused(path, "is owned by uid " + std::to_string(st.st_uid) + ", not by uid " +
                                 std::to_string(geteuid()));
    // For example 0750 & 077 is 050, so the directory is refused.
    if (st.st_mode & 077)
        return refused(path, "has mode " + octalMode(st.st_mode) +
                                 "; group and other permissions must be off");
    return {path, ""};
}

DirResult runtimeDir()
{
    if (const char* xdg = nonEmptyEnv("XDG_RUNTIME_DIR")) {
        std::string base = normalise(xdg);
        return securePrivateDir((base == "/" ? "" : base) + "/zel");
    }
    return securePrivateDir("/tmp/zel-" + std::to_string(geteuid()));
}

DirResult pipeDir()
{
    if (const char* dir = nonEmptyEnv("TAVIK_PIPE_DIR"))
        return securePrivateDir(dir);
    return runtimeDir();
}
