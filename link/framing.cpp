/*
 * Builds checksummed frames and parses what comes back. sendPacket assembles a frame with
 * PacketBuilder and hands it to g_link.ser in one write. gtpkt receives in stages: waitHeader gets
 * the header byte from waitStart, istr reads five fixed bytes, and once the length is accepted
 * istr reads the data and checksum. The running sum in g_link.pkh.cs joins the two istr calls, so
 * they must follow wire order. A read answer is stored in the request at the queue head, which
 * must therefore be queued before its frame is parsed; frames of type 0x20 and 0x80 land in pkh.
 */
#include "link/framing.h"

#include "common/trace_log.h"
#include "link/device_fields.h"
#include "link/link_context.h"
#include "link/port_choice.h"

PacketBuilder::PacketBuilder(uint8_t start, bool stuff) : m_cs(start), m_stuff(stuff)
{
    m_bytes.reserve(3 + 2 * (4 + RDSZ) + 2);
    m_bytes.push_back(start);
}

void PacketBuilder::put(uint8_t b)
{
    m_bytes.push_back(b);
    // Doubling comes after the sum is updated, so checksum and length count the byte once; the
    // checksum byte itself passes through here and may be doubled too.
    if (m_stuff && b == 0x7F)
        m_bytes.push_back(b);
}

void PacketBuilder::add(uint8_t b)
{
    m_cs = csAdd(m_cs, b);
    put(b);
}

void PacketBuilder::finish() { put(static_cast<uint8_t>(-m_cs & 0xFF)); }

int sendPacket(int16_t fn, const uint8_t* data1, int16_t len1, const uint8_t* data2, int16_t len2)
{
    if (!data1 || len1 < 0)
        len1 = 0;
    if (!data2 || len2 < 0)
        len2 = 0;
    // The 4 covers start, header, length and checksum: an empty 0x60 frame is 7F 60 04 1D, since
    // 7F + 60 + 04 = E3 and E3 + 1D = 100.
    const int total = len1 + len2 + 4;
    if (total > 0x0FFF || !g_link.ser) {
        g_traceLog.printf("ser->writePacket()-error\n");
        return -1;
    }
    PacketBuilder b(0x7F, isCom());
    b.add(static_cast<uint8_t>((fn & 0xF0) | (total >> 8)));
    b.add(static_cast<uint8_t>(total & 0xFF));
    for (int i = 0; i < len1; ++i)
        b.add(data1[i]);
    for (int i = 0; i < len2; ++i)
        b.add(data2[i]);
    b.finish();
    // Bit 0 of fn is a local request to purge the port before writing; the header masks it off, so
    // it never reaches the wire.
    if (fn & 1)
        g_link.ser->purge();
    g_traceLog.printf("sendPacket: size=%d\n", static_cast<int>(b.bytes().size()));
    if (g_link.ser->writePacket(b.bytes()) < 0) {
        g_traceLog.printf("ser->writePacket()-error\n");
        return -1;
    }
    return 0;
}

int waitStart(int units)
{
    if (!g_link.ser)
        return S_TMO;
    // An even run of 0x7F is doubled data, so only a byte after an odd run is a header: in 7F 7F
    // 12 7F 60 the 12 is skipped and 60 returned.
    bool odd = false;
    for (int i = 0; i < 1024; ++i) {
        int b = g_link.ser->readByte(units);
        if (b < 0) {
            g_traceLog.printf("------- TIMEOUT -------\n");
            return S_TMO;
        }
        if (b == 0x7F)
            odd = !odd;
        else if (odd)
            return b;
    }
    return S_NOSTART;
}

int istr(uint8_t* dest, int count, uint16_t* cs)
{
    const bool check = (count & kIstrCheck) != 0;
    const int n = count & (kIstrCheck - 1);
    const bool com = isCom();
    uint16_t sum = *cs;
    int last = 0;
    int stored = 0;
    for (int i = 0; i < n; ++i) {
        int b = g_link.ser->readByte(kBodyUnits);
        if (b < 0) {
            g_traceLog.printf("err - S_TMO 1\n");
            return S_TMO;
        }
        if (com && b == 0x7F) {
            int b2 = g_link.ser->readByte(kBodyUnits);
            if (b2 < 0) {
                g_traceLog.printf("err - S_TMO 2\n");
                return S_TMO;
            }
            if (b2 != 0x7F) {
                g_traceLog.printf("err - !cmb: ia|S_NPK\n");
                return b2 | S_NPK;
            }
        }
        // The checksum byte stays out of dest, so 256 data bytes plus checksum fit a 256-byte
        // buffer.
        if (check && i == n - 1) {
            last = b;
        } else {
            sum = csAdd(sum, static_cast<uint8_t>(b));
            dest[stored++] = static_cast<uint8_t>(b);
        }
    }
    *cs = sum;
    g_traceLog.printf("istr: size=%d\n", n);
    if (check) {
        if (((sum + last) & 0xFF) != 0) {
            g_traceLog.printf(" - cs error\n");
            return S_CS;
        }
        g_traceLog.printf("cs-ok\n");
    }
    return SS_OK;
}

namespace {

// The header wait of gtpkt: attempts of 16 units under a budget below 36.
int waitHeader(int16_t repoll)
{
    // With repoll, a pending write or a read with flag bit 0 set gets three attempts (16, 32, 48);
    // a read with it clear gets two (34, 68).
    int budget = 0;
    for (;;) {
        int r = waitStart(kHeaderUnits);
        if (r >= 0 || r != S_TMO)
            return r;
        ReqPacket* head = g_link.hRqQ;
        if (!head)
            return r;
        if (head->cm == CM_WR && repoll) {
            static const uint8_t none[1] = {0};
            if (sendPacket(0x60, none, 0, nullptr, 0) < 0)
                return S_NOCONN;
        } else {
            if (!repoll && curDeviceClass() != kPlmClass)
                return r;
            if ((head->flags & 1) == 0)
                budget += 18;
        }
        budget += kHeaderUnits;
        if (budget >= 36)
            return r;
    }
}

} // namespace

int gtpkt(int16_t repoll)
{
    PktHead& pkh = g_link.pkh;
    int header = waitHeader(repoll);
    if (header < 0)
        return header;
    pkh.type = static_cast<uint8_t>(header);
    // istr never sees the start and header bytes, so the sum takes them in here.
    pkh.cs = csAdd(0x7F, static_cast<uint8_t>(header));
    uint8_t head5[5];
    int r = istr(head5, 5, &pkh.cs);
    if (r != SS_OK) {
        g_traceLog.printf("ret gtpkt() ia != SS_OK \n");
        return r;
    }
    pkh.lenLow = head5[0];
    pkh.fn = head5[1];
    pkh.ad[0] = head5[2];
    pkh.ad[1] = head5[3];
    pkh.ad[2] = head5[4];
    const int total = (header & 0x0F) * 256 + pkh.lenLow;
    pkh.type = static_cast<uint8_t>(header & 0xF0);
    // A length below the frame's own 8 bytes would give a negative data length.
    if (total < 8) {
        pkh.len = 0;
        g_traceLog.printf("ret gtpkt() ln < 0\n");
        return S_SIZE;
    }
    const int len = total - 8;
    pkh.len = static_cast<uint16_t>(len);
    uint8_t* dest = nullptr;
    switch (pkh.type) {
    case 0x00: {
        ReqPacket* head = g_link.hRqQ;
        if (!head) {
            g_traceLog.printf("ret gtpkt() hRqQ == NULL\n");
            return S_NOREQ;
        }
        if (head->cm != CM_REA) {
            // Data nobody asked for while a write is pending: keep it away
            // from the write's data, which a retry would send again.
            if (len > RDSZ) {
                g_traceLog.printf("ret gtpkt() ln > RDSZ\n");
                return S_SIZE;
            }
            dest = g_link.scratch;
        } else if (pkh.fn == FN_RFW) {
            if (len != 4) {
                g_traceLog.printf("ret gtpkt() ln != 4\n");
                return S_SIZE;
            }
            dest = head->data;
        } else {
            // The exact match also keeps istr inside head->data, as long as sz is at most 256.
            if (len != head->sz) {
                g_traceLog.printf("ret gtpkt() ln != hRqQ->sz\n");
                return S_SIZE;
            }
            dest = head->data;
        }
        break;
    }
    case 0x20:
    case 0x80:
        if (len > RDSZ) {
            g_traceLog.printf("ret gtpkt() ln > RDSZ\n");
            return S_SIZE;
        }
        dest = pkh.data;
        break;
    default:
        g_traceLog.printf("ret gtpkt() default:\n");
        return S_UNKNOWN | pkh.type;
    }
    // One more than len, for the checksum; with len 0 istr reads just that byte and stores
    // nothing.
    return istr(dest, (len + 1) | kIstrCheck, &pkh.cs);
}
