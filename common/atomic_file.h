#pragma once
// Saves that replace a file atomically: the data go to a temporary file in
// the target's directory, which is flushed, synced and renamed over the
// target.  A failure leaves the original as it was and no temporary file.
// A target that exists and is not a regular file (a FIFO, /dev/null,
// /dev/stdout) is written in place.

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

    // Test seam: make one step fail.
    enum class Step { None, Create, Write, Flush, Rename };
    static void failStep(Step step);

private:
    FILE* m_stream = nullptr;
    std::string m_target;
    std::string m_temp;
    bool m_inPlace = false;
};
