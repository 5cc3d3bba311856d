#pragma once
// Saves that replace a file atomically: the data go to a temporary file in
// the target's directory, which is flushed, synced and renamed over the
// target.  A failure leaves the original as it was and no temporary file.
// A target that exists and is not a regular file (a FIFO, /dev/null,
// /dev/stdout) is written in place.
//
// A symbolic link is followed: the file it names is replaced, the link
// stays.  A file with more than one hard link keeps its inode: the finished
// temporary file is copied into it, so every name sees the new contents
// (that copy is not atomic).  A target the process may not write (for a new
// file: its directory) is refused before anything is made.
//
// The temporary file is ".<name>.zel-save-XXXXXX", locked (flock) while its
// writer runs; a save removes the unlocked ones of its target, left behind
// by a writer that was killed.

#include <cstdio>
#include <string>

class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();  // an uncommitted file is discarded
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // The stream to write (1 MiB buffer), or null with errno set.
    FILE* open(const std::string& path);
    // Flush, fsync and rename; false on failure, the temporary file removed.
    bool commit();
    // Discards what was written; the target stays untouched.
    void discard();

    FILE* stream() const { return m_stream; }
    bool inPlace() const { return m_inPlace; }
    // The file the save replaces: the path with its links followed.
    const std::string& target() const { return m_target; }

    // The prefix of the temporary files of a target ("dir/.name.zel-save-").
    static std::string tempPrefix(const std::string& target);

    // Test seam: make one step fail.
    enum class Step { None, Create, Write, Flush, Rename };
    static void failStep(Step step);

private:
    FILE* m_stream = nullptr;
    std::string m_target;
    std::string m_temp;
    bool m_inPlace = false;
    bool m_writeThrough = false;  // several hard links: copied into the target
};
