#pragma once
// POF files: a header and tagged packets, closed by a CRC-16 packet.

#include <cstdio>

// 0, -1 read error, -2 tag not supported (message shown), -3 not POF or
// ended early, -5 CRC mismatch.
int readPof(FILE* stream);
// Mode 1 the fuse map, any other the main image as memory data; non-zero
// when the stream failed.
int writePof(FILE* stream, int mode);
