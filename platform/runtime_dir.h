#pragma once
// The private runtime directory that holds lock files and pipe sockets.

#include <string>

struct DirResult {
    std::string path;   // absolute directory, no trailing slash; empty on error
    std::string error;  // a clear text when the directory is refused

    bool ok() const { return error.empty(); }
};

// $XDG_RUNTIME_DIR/zel, else /tmp/zel-<uid>.  Created with mode 0700 when
// missing; an existing path must be a real directory (not a symlink) owned by
// the effective uid with no group or other permission bits.
DirResult runtimeDir();

// $TAVIK_PIPE_DIR when set (same checks, created when missing), else runtimeDir().
DirResult pipeDir();

// Checks (and creates when missing) one directory with the rules above.
DirResult securePrivateDir(const std::string& path);
