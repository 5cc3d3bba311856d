#pragma once
// One Intel HEX or S-record line at a time, on the stream of the record
// parser state.

#include <cstdint>
#include <cstdio>

class CSetter;

// parseRecord results besides the Intel HEX record types.
enum : int { REC_DATA = 0, REC_END = 1, REC_BAD_SUM = -1, REC_NONE = -2, REC_NO_DATA = -3 };
enum : int { REC_TYPE_DATA = 0, REC_TYPE_END = 1 };

// Starts reading or writing one file: the stream, extended address 0.
void beginRecordIo(FILE* stream);

// Reads one record; data of data and end records go to the setter, other
// payloads into lineBuf (room for 255 bytes); count gets the payload length.
int parseRecord(CSetter& setter, uint8_t* lineBuf, int& count);
// A read went past the end of the stream: nothing follows the last record.
bool recordInputEnded();
// Writes the line number and the first characters of the record read last
// to the trace log.
void traceRecordError();

// Address bytes of the S-records written from now on (2, 3 or 4).
void setSrecAddressBytes(int bytes);
// One output line: type 0 data, 1 end; format 2 S-record, else Intel HEX.
// A record whose count byte would pass 255 goes out as 16-byte records.
void writeRecord(const uint8_t* data, uint32_t address, int count, int type, int format);
// Hands the formatted lines to the stream; non-zero when the stream failed.
int flushRecords();
// The stream (or an earlier hand-over) failed.
bool recordStreamError();
