#pragma once
// The request queue: read and write requests of up to 256 bytes, sent in
// order and answered in order, from a pool of two packets.

#include <cstdint>

#include "link/link_context.h"

// Allocates the pool (once); the number of packets it holds.
int initPacketPool();
ReqPacket* getPacket();
void putPacket(ReqPacket* p);
// give 0 takes the spare (unless the free list would be left empty; a second
// take changes nothing); give != 0 returns it.
void reserveSpare(int give);
// The select-type-first word for the next packet; its bit 0 is cleared.
uint16_t getPktFlags();
void setPktFlags(uint16_t flags);
// Free packets in the pool (not counting the spare).
int freePacketCount();
int queuedPacketCount();

int sendrq(ReqPacket* p);
int sendItem(ReqPacket* p);
int readrq(ReqPacket** out);
ReqPacket* deqrq();
int resendrq(int tries);
int unpackRfw(uint8_t* data);
void flushrq();
void Abort();
