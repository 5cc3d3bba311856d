#pragma once
// JEDEC fuse files, the fuse-file dispatch (POF first, then JEDEC) and the
// JEDEC test vectors.

#include <cstdint>
#include <cstdio>
#include <string>

#include "buffers/file_range.h"

enum : int { FUSE_READ_MEMORY = 2 };  // readFuseFile mode: a memory device, POF only

// 0, -1 read error, -2 stopped, -3 neither POF nor JEDEC, -4 bad JEDEC
// checksum, -5 bad POF CRC; the message is shown here.
int readFuseFile(FILE* stream, int mode);
int jedecCheck(FILE* stream);
int readJedec(FILE* stream);
// Mode 0 JEDEC, else POF; -2 without a fuse map, -1 after "Write file error".
int writeFuseFile(FILE* stream, int mode);
// JEDEC, or POF with the range's pof flag; through the atomic replace.
int saveFuseFile(const std::string& name, const FileRange& range);
// Non-zero when the stream failed.
int writeJedec(FILE* stream);
// Sends test vector v (0-based): 0, -1 link error, 2 bad vector or store error.
int parseVector(int v);
