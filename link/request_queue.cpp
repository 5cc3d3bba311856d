/*
 * Keeps read and write requests in flight and matches the answers to them. A packet goes from
 * getPacket through sendrq, which queues and sends it, to readrq, which waits for the answer to
 * the oldest request and hands that packet back for the caller to return with putPacket. The free
 * list and the queue in g_link share the next field, so a packet may be in just one of them at a
 * time. Link failures end in linkError, which moves the queued packets back to the free list.
 */
#include "link/request_queue.h"

#include <algorithm>
#include <new>

#include "common/messages.h"
#include "common/settings_vars.h"
#include "common/trace_log.h"
#include "link/device_fields.h"
#include "link/framing.h"
#include "link/link_control.h"
#include "link/prg_message.h"

int initPacketPool()
{
    LinkContext& L = g_link;
    for (auto& block : L.blocks) {
        // Blocks that exist are skipped, so a repeated call makes just those that failed before.
        // The blocks own the memory; the lists hold plain pointers.
        if (block)
            continue;
        block.reset(new (std::nothrow) ReqPacket());
        if (block) {
            ++L.poolCount;
            putPacket(block.get());
        }
    }
    return L.poolCount;
}

ReqPacket* getPacket()
{
    ReqPacket* p = g_link.freeList;
    if (p) {
        g_link.freeList = p->next;
        p->next = nullptr;
    }
    return p;
}

void putPacket(ReqPacket* p)
{
    if (!p)
        return;
    // p must be in no list: a packet put back twice in a row would point to itself and make the
    // free list endless.
    p->next = g_link.freeList;
    g_link.freeList = p;
}

void reserveSpare(int give)
{
    LinkContext& L = g_link;
    if (give) {
        if (L.spare) {
            putPacket(L.spare);
            L.spare = nullptr;
        }
        return;
    }
    if (L.spare || !L.freeList || !L.freeList->next)
        return;
    L.spare = getPacket();
}

uint16_t getPktFlags()
{
    uint16_t w = g_link.pktFlags;
    // Bit 0 is good for one packet: flags of 5 are returned as 5, then as 4.
    g_link.pktFlags = static_cast<uint16_t>(w & ~1u);
    return w;
}

void setPktFlags(uint16_t flags) { g_link.pktFlags = flags; }

int freePacketCount()
{
    int n = 0;
    for (ReqPacket* p = g_link.freeList; p; p = p->next)
        ++n;
    return n;
}

int queuedPacketCount()
{
    int n = 0;
    for (ReqPacket* p = g_link.hRqQ; p; p = p->next)
        ++n;
    return n;
}

// A null or oversized packet is refused before it is queued and stays with the caller. After a
// later failure linkError has already returned p to the pool, so the caller must not put it back.
int sendrq(ReqPacket* p)
{
    if (!p)
        return -1;
    if (p->sz > RDSZ) {
        g_traceLog.printf("sendrq() sz=%d > RDSZ\n", p->sz);
        return -1;
    }
    p->next = nullptr;
    if (g_link.rqTail)
        g_link.rqTail->next = p;
    else
        g_link.hRqQ = p;
    g_link.rqTail = p;
    if (p->flags & 1) {
        int r = sndtyp(linkRetry, OPT_FIRST);
        if (r != 0) {
            linkError(r, 0);
            return -1;
        }
    }
    if (sendItem(p) < 0) {
        // The port is gone: shown once, the queue emptied, the programmer
        // identified again on the next selection.
        linkError(S_NOCONN, 0);
        return -1;
    }
    return 0;
}

int sendItem(ReqPacket* p)
{
    // The address goes low byte first in 24 bits: 0x012345 is sent as 45 23 01.
    const uint8_t head[4] = {p->sub, static_cast<uint8_t>(p->pa), static_cast<uint8_t>(p->pa >> 8),
                             static_cast<uint8_t>(p->pa >> 16)};
    const uint16_t sz = std::min<uint16_t>(p->sz, RDSZ);
    if (p->cm != CM_REA)
        return sendPacket(p->cm, head, 4, p->data, static_cast<int16_t>(sz));
    // A read carries the wanted size in place of data: 256 goes as 00 01.
    const uint8_t size[2] = {static_cast<uint8_t>(sz), static_cast<uint8_t>(sz >> 8)};
    return sendPacket(p->cm, head, 4, size, 2);
}

ReqPacket* deqrq()
{
    ReqPacket* p = g_link.hRqQ;
    if (!p)
        return nullptr;
    g_link.hRqQ = p->next;
    // Without this the next sendrq would append to a packet that has left the queue.
    if (!g_link.hRqQ)
        g_link.rqTail = nullptr;
    p->next = nullptr;
    return p;
}

int resendrq(int tries)
{
    // The selection comes first, then the whole queue again in its old order; nothing is dequeued.
    int r = sndtyp(tries, 0);
    if (r != 0)
        return r;
    for (ReqPacket* p = g_link.hRqQ; p; p = p->next)
        if (sendItem(p) < 0)
            return S_NOCONN;
    return 0;
}

int unpackRfw(uint8_t* data)
{
    ReqPacket* head = g_link.hRqQ;
    const unsigned size = data[0] | (data[1] << 8);
    if (!head || size != head->sz)
        return S_SIZE;
    // Both bytes are saved because the fill overwrites them. With a size of 4, 04 00 AA 55 becomes
    // AA 55 AA 55.
    const uint8_t lo = data[2];
    const uint8_t hi = data[3];
    const unsigned n = std::min<unsigned>(head->sz, RDSZ);
    for (unsigned k = 0; k < n; k += 2) {
        data[k] = lo;
        if (k + 1 < RDSZ)
            data[k + 1] = hi;
    }
    return 0;
}

void flushrq()
{
    while (ReqPacket* p = deqrq())
        putPacket(p);
}

namespace {

bool addressMatches(const ReqPacket* head)
{
    const PktHead& pkh = g_link.pkh;
    return pkh.ad[0] == static_cast<uint8_t>(head->pa) && pkh.ad[1] == static_cast<uint8_t>(head->pa >> 8) &&
           pkh.ad[2] == static_cast<uint8_t>(head->pa >> 16);
}

} // namespace

int readrq(ReqPacket** out)
{
    if (!g_link.hRqQ) {
        if (out)
            *out = nullptr;
        linkError(0x0800, 0);
        return -1;
    }
    const int tries = std::max(linkRetry, 1);
    int last = S_TMO;
    int i = 0;
    bool good = false;
    PktHead& pkh = g_link.pkh;
    while (i < tries) {
        g_traceLog.printf("readrq loop retry cnt=%d\n", i);
        // A round after a failed one sends the queue again before waiting, with the tries that are
        // left.
        if (i > 0) {
            int r = resendrq(tries - i);
            if (r != 0) {
                last = r;
                break;
            }
        }
        int r = gtpkt(1);
        if (r != SS_OK) {
            last = r;
            ++i;
            continue;
        }
        ReqPacket* head = g_link.hRqQ;
        if (pkh.type == 0x00 || pkh.type == 0x80) {
            if (pkh.type == 0x00 && head->cm != CM_REA) {
                last = S_UNKNOWN | 0x00;  // data for a write
                ++i;
                continue;
            }
            if (pkh.type == 0x80 && head->cm == CM_REA) {
                last = S_UNKNOWN | 0x80;  // a write acknowledge for a read
                ++i;
                continue;
            }
            if (!addressMatches(head)) {
                g_traceLog.printf("readrq() err pkh.ad=%02x%02x%02x hRqQ->pa=%02x \n", pkh.ad[0], pkh.ad[1],
                                  pkh.ad[2], static_cast<unsigned>(head->pa));
                last = S_ADDR;
                ++i;
                continue;
            }
            if (pkh.type == 0x00 && pkh.fn == FN_RFW && unpackRfw(head->data) != 0) {
                g_traceLog.printf("readrq() next loop pkh.fn=FN_RFW  hRqQ->cm=CM_REA unpack!=SS_OK\n");
                last = S_SIZE;
                ++i;
                continue;
            }
            good = true;
            break;
        }
        // A status frame.
        bool progress = false;
        if (pkh.fn == 8 && head->cm == CM_WR) {
            uint8_t msg[3 + RDSZ];
            const int n = pkh.message(msg);
            if (ouprcs(msg, n, head->pa, head->sz) != 0) {
                // Abort puts head back into the pool, so the loop must not go on with it.
                Abort();
                last = S_SHOWN;
                break;
            }
            progress = true;
            // A message that ouprcs accepts counts as progress: the retry count starts again, and
            // with i at 0 the next round waits without resending.
            i = 0;
        }
        int a = chkAnswer();
        if (a == S_MORE) {
            last = a;
            if (!progress)
                ++i;
            continue;
        }
        last = a;
        break;
    }
    if (good) {
        // A write acknowledge with a nonzero first byte carries an error message after it. It is
        // shown here, and S_SHOWN keeps linkError from showing a second text.
        if (pkh.type == 0x80 && pkh.len > 0 && pkh.data[0] != 0) {
            prgMessage(pkh.data + 1, pkh.len - 1, 0);
            last = S_SHOWN;
        } else {
            ReqPacket* p = deqrq();
            if (out)
                *out = p;
            return 0;
        }
    }
    if (i >= tries)
        g_traceLog.printf("retry counter is exhaust r=%d\n", linkRetry);
    linkError(last, i >= tries);
    return -1;
}

void Abort()
{
    g_traceLog.printf("-s- Abort() --  \n");
    // Without a port nothing can be sent or awaited, so emptying the queue is the whole job.
    if (!g_link.ser) {
        flushrq();
        return;
    }
    sendSelType(curModuleName(), OPT_END);
    flushrq();
    waitStart(1);
    g_link.ser->resetRx();
}
