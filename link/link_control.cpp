/*
 * Selects a device type on the programmer and keeps track of which programmer answers. sndtyp
 * sends a selection and reads the answer that gtpkt leaves in g_link.pkh. Codes 1 and 2 go through
 * checkPrgId, which asks for the version when the programmer is new and may switch the library or
 * upload a monitor. A missing module leads to uploadModule, wanted parameters to bootpar, and the
 * remaining codes to chkAnswer. All of them share that one receive record, so an answer must be
 * read or saved before the next exchange overwrites it.
 */
#include "link/link_control.h"

#include <algorithm>
#include <cstring>

#include "common/hooks.h"
#include "common/lang.h"
#include "common/messages.h"
#include "common/settings_vars.h"
#include "common/trace_log.h"
#include "common/um_codes.h"
#include "link/device_fields.h"
#include "link/framing.h"
#include "link/link_context.h"
#include "link/link_hooks.h"
#include "link/prg_message.h"

namespace {

const char kPlaceholder[] = "QM-909 v7.01a 29-10-xx";
const char kFirstModel[] = "QM-401 v";

// The not-connected class with the last code's class in its low byte.
int notConnected(int last) { return (last >> 8) | static_cast<int>(0xFFFFFF00); }

bool isStatus(int code) { return g_link.pkh.type == 0x20 && g_link.pkh.fn == code; }

} // namespace

// The placeholder is copied without its NUL, which the cleared record supplies. Its text is laid
// out like a real banner: the firmware text falls at 16 + 8 = 24 (VR_FIRMWARE) and the date at 16
// + 14 = 30 (VR_DATE).
void initVersionRecord(uint8_t* record)
{
    std::memset(record, 0, kVersionRecordSize);
    std::memcpy(record + VR_BANNER, kPlaceholder, sizeof kPlaceholder - 1);
}

int sendVer()
{
    g_link.g_versionKnown = 0;
    g_link.pkh = PktHead();
    g_traceLog.printf("Ver()\n");
    return sendPacket(0x50, nullptr, 0, nullptr, 0);
}

int recVersion()
{
    g_traceLog.printf("recVersion() gtpkt()\n");
    if (gtpkt(0) != SS_OK || !isStatus(4))
        return -1;
    const PktHead& pkh = g_link.pkh;
    g_link.g_versionKnown = 1;
    // Low byte first: ad[1] = 0x34 and ad[2] = 0x12 give 0x1234.
    g_link.serialNo = static_cast<uint16_t>(pkh.ad[1] | (pkh.ad[2] << 8));
    // data is stored from record offset 2, so data + 14 is the banner at VR_BANNER (16).
    return std::memcmp(pkh.data + 14, kFirstModel, 8) == 0 ? 1 : 0;
}

// linkState follows the send alone: 2 when it fails, 0 when it succeeds, even if recVersion then
// finds no version answer. getVersion does the same exchange without touching linkState.
int Ver()
{
    if (sendVer() < 0) {
        g_traceLog.printf("Ver() ECEC_no_prog\n");
        g_link.linkState = 2;
        return -1;
    }
    g_traceLog.printf("Ver() ECEC_success\n");
    g_link.linkState = 0;
    return recVersion();
}

int getVersion()
{
    if (sendVer() < 0)
        return -1;
    return recVersion();
}

uint16_t getSerialNo() { return g_link.serialNo; }

std::string versionBanner()
{
    const char* b = reinterpret_cast<const char*>(g_link.g_versionRecord + VR_BANNER);
    return std::string(b, strnlen(b, kVersionRecordSize - VR_BANNER));
}

std::string versionDate()
{
    const char* d = reinterpret_cast<const char*>(g_link.g_versionRecord + VR_DATE);
    return std::string(d, strnlen(d, kVersionRecordSize - VR_DATE));
}

// Must run while the receive record still holds the version answer. The two serial number bytes
// come from its address field, the rest from its data.
void storeVersionRecord()
{
    LinkContext& L = g_link;
    L.g_versionRecord[0] = L.pkh.ad[1];
    L.g_versionRecord[1] = L.pkh.ad[2];
    std::memcpy(L.g_versionRecord + 2, L.pkh.data, kVersionRecordSize - 2);
    // Model and version, then the date.
    L.g_versionRecord[29] = 0;
    L.g_versionRecord[38] = 0;
}

bool isProgrammerIdentified() { return g_link.g_versionRecord[VR_BANNER] != 0; }

// Byte 0 holds the options and bytes 1 to 10 the name, padded with spaces. A device with an ident
// description adds a 3, its size in three bytes and, if it has idents, a count and up to 11 of
// them. That makes at most 16 + 11 = 27 bytes, so the limit of 11 and the array size must change
// together.
int sendSelType(const std::string& name, uint16_t options)
{
    uint8_t data[16 + 11];
    int opt = options;
    if (prefVerify)
        opt |= OPT_VERIFY;
    else
        opt &= ~OPT_VERIFY;
    if (optLang == 1)
        opt |= OPT_LANG;
    data[0] = static_cast<uint8_t>(opt);
    std::string padded = name.substr(0, 10);
    padded.resize(10, ' ');
    std::memcpy(data + 1, padded.data(), 10);
    int len = 11;
    if (curHasIdentDescr()) {
        const uint32_t size = curDeviceSize();
        data[len++] = 3;
        data[len++] = static_cast<uint8_t>(size);
        data[len++] = static_cast<uint8_t>(size >> 8);
        data[len++] = static_cast<uint8_t>(size >> 16);
        const auto& idents = curIdents();
        const int n = std::min<int>(static_cast<int>(idents.size()), 11);
        if (n > 0) {
            data[len++] = static_cast<uint8_t>(n);
            for (int i = 0; i < n; ++i)
                data[len++] = idents[static_cast<size_t>(i)];
        }
    }
    return sendPacket(0x31, data, static_cast<int16_t>(len), nullptr, 0);
}

int sndtyp(int tries, uint16_t options)
{
    g_link.selOptionWord = static_cast<uint16_t>((prefCheckIdents ? OPT_IDENTS : 0) |
                                                 (prefCheckDevPresence ? OPT_PRESENCE : 0));
    g_traceLog.printf("sndtyp() sop=%04x\n", options);
    tries = std::max(tries, 1);
    int uploadedOnTry = -1;
    int last = S_TMO;
    bool paramsJustSent = false;
    bool restarted = false;
    int goOnAnswers = 0;
    int64_t goOnSince = 0;
    // The loop head does not advance i: failed answers do, while a module upload, the parameters
    // or a go-on answer repeat the selection on the same try.
    for (int i = 0; i < tries;) {
        // A library reload in the middle of the selection changes the device's
        // module name: every send and upload takes the current one.
        if (sendSelType(curModuleName(), static_cast<uint16_t>(options | g_link.selOptionWord)) < 0)
            return S_NOCONN;
        g_traceLog.printf("sndtyp() gtpkt()\n");
        // True only for the answer that directly follows a successful bootpar.
        const bool afterParams = paramsJustSent;
        paramsJustSent = false;
        int r = gtpkt(0);
        if (r != SS_OK) {
            last = r;
            ++i;
            continue;
        }
        if (g_link.pkh.type != 0x20) {
            // A data frame or an upload acknowledge answers no selection.
            last = S_UNKNOWN | g_link.pkh.type;
            ++i;
            continue;
        }
        // checkPrgId may run exchanges of its own but puts this answer back into the receive
        // record, so the status tests below still see it.
        if (isStatus(1) || isStatus(2)) {
            const int uploadsBefore = g_link.monitorUploads;
            const int c = checkPrgId(0);
            if (c == 0 && g_link.monitorUploads != uploadsBefore) {
                // The programmer restarted under its new monitor: its answer
                // to this selection is the one that counts.  A second restart
                // in the same selection uses a try.
                g_traceLog.printf("sndtyp() monitor uploaded, select again\n");
                // With tries = 1 the first restart selects again for free, and the second ends the
                // loop with S_MORE.
                if (restarted)
                    ++i;
                restarted = true;
                last = S_MORE;
                continue;
            }
            if (isStatus(1)) {
                if (c == S_SHOWN)
                    return c;
                if (c != 0) {
                    last = c;
                    ++i;
                    continue;
                }
                const int par = g_link.pkh.data[3];
                g_traceLog.printf("sndtyp() par=%d no_par=%d\n", par, g_link.no_par);
                // par is the programmer asking for boot parameters; a nonzero no_par has them sent
                // unasked, until bootpar clears it.
                if (par == 0 && g_link.no_par == 0)
                    return SS_OK;
                if (options & OPT_END)
                    return SS_OK;
                if (afterParams && par != 0) {
                    // Asked again right after the parameters were taken: count the
                    // try, or a programmer that keeps asking would hold us for ever.
                    last = S_MORE;
                    ++i;
                    continue;
                }
                g_traceLog.printf("sndtyp() bootpar()\n");
                int b = bootpar();
                if (b != 0)
                    return b;
                paramsJustSent = true;
                continue;
            }
            if (c == 0) {
                // The module is still missing on the try that uploaded it; without this stop the
                // upload could repeat for ever.
                if (uploadedOnTry == i) {
                    last = S_NOCONN;
                    break;
                }
                int u = uploadModule(curModuleName().c_str());
                if (u != 0)
                    return u;
                uploadedOnTry = i;
                continue;
            }
        }
        int a = chkAnswer();
        if (a == S_MORE) {
            // The programmer is busy: repeat without using a try, but not for
            // ever, and not once the user has asked to stop.
            if (TakeAbortRequest()) {
                g_traceLog.printf("sndtyp() aborted\n");
                linkHooks().postOpEnd();
                return S_SHOWN;
            }
            const int64_t now = linkHooks().nowMs();
            // The clock starts at the first go-on answer. Neither the time nor the count is reset
            // within the call, so one budget covers all tries together.
            if (goOnAnswers++ == 0)
                goOnSince = now;
            if (goOnAnswers >= kGoOnAnswers || now - goOnSince >= kGoOnBudgetMs) {
                g_traceLog.printf("sndtyp() go-on budget spent n=%d ms=%lld\n", goOnAnswers,
                                  static_cast<long long>(now - goOnSince));
                last = S_MORE;
                break;
            }
            continue;
        }
        linkHooks().postOpEnd();
        return a;
    }
    // Forgets the programmer, so that the next selection answer leads to a new identification.
    checkPrgId(1);
    return notConnected(last);
}

// Clearing the first banner byte makes isProgrammerIdentified false, so checkPrgId asks for the
// version again even when the identity bytes have not changed.
void resetLink()
{
    g_link.g_versionRecord[VR_BANNER] = 0;
    sndtyp(linkRetry, OPT_END);
}

void resetLinkAndNotify()
{
    resetLink();
    hooks().sendMainFrame(UM_UPDATE_UI, 0, 0);
}

int bootpar()
{
    const std::string text = curParamText();
    g_traceLog.printf(" --- bootpar bstr=%s---\n", text.c_str());
    const int tries = std::max(linkRetry, 1);
    int last = S_TMO;
    // The terminating NUL is sent too: 10 characters make 11 bytes and an empty text makes one.
    // The length is capped at 4091.
    const int16_t len = static_cast<int16_t>(std::min<size_t>(text.size() + 1, 0x0FFF - 4));
    for (int i = 0; i < tries; ++i) {
        if (sendPacket(0x40, reinterpret_cast<const uint8_t*>(text.c_str()), len, nullptr, 0) < 0)
            return S_NOCONN;
        g_traceLog.printf("bootpar() gtpkt()\n");
        int r = gtpkt(0);
        if (r != SS_OK) {
            last = r;
            continue;
        }
        if (g_link.pkh.type != 0x20) {
            last = S_UNKNOWN | g_link.pkh.type;
            continue;
        }
        // The parameters count as taken only when the programmer no longer asks for them. Code 1
        // with data[3] set goes on to chkAnswer, which gives S_MORE, and here that uses up a try.
        if (g_link.pkh.fn == 1 && g_link.pkh.data[3] == 0) {
            g_link.no_par = 0;
            return SS_OK;
        }
        int a = chkAnswer();
        if (a != S_MORE)
            return a;
        last = a;
    }
    checkPrgId(1);
    return notConnected(last);
}

// A programmer counts as known only if its six identity bytes match and the version record is
// filled. The result is 0 when there is nothing to do, -1 without a version answer, S_SHOWN when
// the library cannot be loaded, and otherwise that of the monitor check.
int checkPrgId(int forget)
{
    LinkContext& L = g_link;
    if (forget) {
        std::memset(L.g_versionRecord, 0, kVersionRecordSize);
        std::memset(L.programmerId, 0, sizeof L.programmerId);
        return 0;
    }
    if (L.pkh.type != 0x20 || (L.pkh.fn != 1 && L.pkh.fn != 2))
        return 0;
    uint8_t id[6] = {L.pkh.ad[0], L.pkh.ad[1], L.pkh.ad[2], L.pkh.data[0], L.pkh.data[1], L.pkh.data[2]};
    if (std::memcmp(id, L.programmerId, 6) == 0 && isProgrammerIdentified())
        return 0;
    std::memcpy(L.programmerId, id, 6);
    // The version query and the monitor check overwrite the receive record;
    // the selection that called us still reads its answer from it.
    const PktHead answer = L.pkh;
    int v = getVersion();
    if (v < 0) {
        std::memset(L.g_versionRecord, 0, kVersionRecordSize);
        std::memset(L.programmerId, 0, sizeof L.programmerId);
        L.pkh = answer;
        return -1;
    }
    // Reads the version answer, so it must come before the selection's answer is put back.
    storeVersionRecord();
    L.pkh = answer;
    g_traceLog.printf("sn=%d (0x%x) Prgmr=%d ia=%d\n", L.serialNo, L.serialNo, L.g_programmerModel, v);
    if (v != L.g_programmerModel && reloadLibrary(v) < 0)
        return S_SHOWN;
    // A monitor upload ends with its own exchanges: the caller still reads
    // its selection's answer.
    const int m = chk4mon();
    L.pkh = answer;
    return m;
}

// Looks only at fn, so the caller must first make sure that the type is 0x20. S_MORE asks the
// caller to repeat; other results end its exchange.
int chkAnswer()
{
    uint8_t msg[3 + RDSZ];
    const int length = g_link.pkh.message(msg);
    const int code = g_link.pkh.fn;
    switch (code) {
    case 0:
    case 1:
    case 8:
        return S_MORE;
    case 2:
        Report(S_SHOWN, REPORT_ERROR, translateFormat(" Device not supported %02x"), code);
        return S_SHOWN;
    case 3:
        return 0x0500;
    case 5:
        prgMessage(msg, length, 0);
        return S_SHOWN;
    case 6:
        return prgMessage(msg, length, 1);
    case 7:
        prgMessage(msg, length, 2);
        return S_MORE;
    default:
        Report(S_NOCONN, REPORT_ERROR, translateFormat("Unknown answer %02x"), code);
        return S_NOCONN;
    }
}
