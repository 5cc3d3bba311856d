#pragma once
// Loads and saves of the buffers as binary, Intel HEX and S-record files.
// memType is the file layer's code (FILE_MEM_*); to is exclusive here.

#include <cstdint>
#include <cstdio>
#include <string>

#include "buffers/file_range.h"

// Opens name (saves through the atomic replace), runs the reader or the
// writer, fixes the second memory's odd bytes and closes: 0 or negative.
int blockFileIo(uint32_t memType, int init, uint32_t from, uint32_t to, uint32_t offset, const std::string& name,
                const char* mode, uint32_t format);

// The reader: format 0 binary, 1 and 2 records, 5 automatic.
int BlFileR(uint32_t memType, int init, uint32_t from, uint32_t to, uint32_t offset, FILE* stream, uint32_t format);

int writeBinary(uint32_t memType, uint32_t from, uint32_t to, uint32_t offset, FILE* stream);
// Format 2 S-records, any other Intel HEX.
int writeRecords(uint32_t memType, uint32_t from, uint32_t to, uint32_t offset, FILE* stream, uint32_t format);

int saveEepromFile(const std::string& name);
int loadEepromFile(const std::string& name);
