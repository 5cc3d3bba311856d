/*
 * Drives a simulated device programmer on an emulated clock: host bytes go in, answer bytes or USB
 * transfers come out, and time moves only when a caller passes a later now. Bytes pass through the
 * decoder to handleFrame, which picks the rules that fire, lets the firmware answer and hands the
 * answers to schedule for damage and timing. From there they wait in ready until due, then move to
 * line, where poll or pollTransfers collects them. The public calls share one Impl, and most bring
 * it up to now with run before they touch its queues.
 */
#include "tests/progsim/progsim_core.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <random>
#include <sys/stat.h>

#include "tests/progsim/firmware.h"
#include "tests/progsim/frame_codec.h"

namespace progsim {

namespace {

// A partial host frame is dropped after this much silence.
constexpr Micros kFrameGapUs = 1000000;

// Two upper-case digits for each byte with no separator, so the bytes 0x0A 0xFF give "0AFF".
std::string hexStr(const std::uint8_t* p, std::size_t n)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s;
}

// Fixes length field and checksum after the frame's size changed.
void refit(std::vector<std::uint8_t>& f)
{
    // The length field sits in bytes 1 and 2 and the checksum is the last byte, so a shorter
    // buffer has no room for both.
    if (f.size() < 4)
        return;
    const std::size_t len = f.size();
    // The length counts the whole frame with its checksum, and its upper four bits share byte 1
    // with the frame type. A type 0x20 frame of 264 bytes (0x108) gets f[1] = 0x21 and f[2] =
    // 0x08.
    f[1] = static_cast<std::uint8_t>((f[1] & 0xF0) | ((len >> 8) & 0x0F));
    f[2] = static_cast<std::uint8_t>(len & 0xFF);
    // Must come last, because the checksum covers the length bytes just written.
    f.back() = codec::checksum(f.data(), f.size() - 1);
}

// Makes one file name part of a blank-padded module name: trailing blanks go, other characters
// outside the list become '_', byte by byte. "A/B 1  " gives "A_B_1", and a name of blanks gives
// "_", so the part is never empty.
std::string fileSafe(const std::string& s)
{
    std::string out;
    for (char c : trimName(s)) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '.';
        out.push_back(ok ? c : '_');
    }
    return out.empty() ? std::string("_") : out;
}

}  // namespace

std::string Identity::banner() const
{
    return "QM-" + std::to_string(model) + " v" + fw + " " + date;
}

// The names area and setArea understand, and the list dumpAll walks. A new name needs a branch in
// both methods; without one area returns nothing and dumpAll skips it silently.
const std::vector<std::string>& areaNames()
{
    static const std::vector<std::string> names{"main", "eeprom", "config", "pld", "plm", "regs", "encrypt", "misc"};
    return names;
}

// All state behind Core. An answer moves from ready to line when its time comes, or rests in held
// until resetPipes. Paced links also queue their input, so that each byte acts at the time it
// would have arrived.
struct Core::Impl {
    Config cfg;
    HostDecoder dec;
    std::unique_ptr<Firmware> fw;
    std::vector<std::string> log;
    std::function<void(const std::string&)> sink;
    Stats stats;
    std::mt19937_64 rng;
    int frameNo = 0;

    // Input not yet arrived (paced links only).
    std::deque<std::pair<Micros, std::uint8_t>> input;
    // rxAnchor is the start of the current run of back-to-back bytes and rxCount the number of
    // bytes in it. Arrival times are worked out from these two, not from the previous byte, so
    // rounding does not add up.
    Micros rxAnchor = 0;
    std::int64_t rxCount = 0;
    Micros rxLast = -1;   // emulated arrival of the previous byte
    Micros lastByteAt = 0;

    // Output: answers waiting for their time, then on the line.
    struct Item {
        Transfer t;
        std::vector<Micros> byteDue;  // paced links: when each byte's stop bit ends
        // Bytes already handed out by poll; the item stays at the front of line until all have
        // gone.
        std::size_t sent = 0;
        // False for noise, bus events and the later parts of a split frame, so that txFrames does
        // not count them.
        bool countsFrame = true;
    };
    // Keyed by due time. Items with equal times keep the order in which they were put in, which
    // keeps stray frames and split parts in sequence.
    std::multimap<Micros, Item> ready;
    std::deque<Item> line;
    std::vector<Item> held;   // released by resetPipes
    Micros txAnchor = 0;
    std::int64_t txCount = 0;
    // End of the last byte put on a paced line; -1 while nothing has been sent, so a first answer
    // due at time 0 still starts a new run.
    Micros txFree = -1;

    // dec and rng are set up from cfg, so cfg must stay declared before them. The fixed seed makes
    // rules with a probability repeat from run to run.
    explicit Impl(Config c) : cfg(std::move(c)), dec(cfg.link == LinkKind::Com), rng(cfg.seed) {}

    bool com() const { return cfg.link == LinkKind::Com; }
    bool paced() const { return cfg.baud > 0; }
    Micros byteEnd(Micros anchor, std::int64_t k) const
    {
        // A byte takes ten bit times, and k counts from 0. At 9600 baud bytes 0, 1 and 2 end 1041,
        // 2083 and 3125 us after the anchor. The multiplication comes before the division to keep
        // the fraction until the end.
        return anchor + static_cast<Micros>((k + 1) * 10000000LL / cfg.baud);
    }

    void emit(const std::string& s)
    {
        log.push_back(s);
        if (sink)
            sink(s);
    }

    double draw()
    {
        // The upper 53 bits of the random number times 2^-53 give an evenly spaced value from 0 up
        // to, but not including, 1.
        return static_cast<double>(rng() >> 11) * (1.0 / 9007199254740992.0);
    }

    void feedByte(std::uint8_t b, Micros at);
    void handleFrame(const HostFrame& f, Micros at);
    std::vector<const Rule*> firing(const Firmware::FrameInfo& fi);
    void schedule(std::vector<Answer> answers, const std::vector<const Rule*>& fired, Micros at,
                  const Firmware::FrameInfo& fi);
    void logTx(const std::vector<std::uint8_t>& f);
    void startOnLine(Item item, Micros due);
    void run(Micros now);
    Micros nextEvent() const;
};

void Core::Impl::logTx(const std::vector<std::uint8_t>& f)
{
    // Seven header bytes and the checksum make 8; a shorter frame has no complete address to show,
    // so it is logged raw.
    if (f.size() < 8) {
        emit("TX " + hexStr(f.data(), f.size()));
        return;
    }
    char buf[64];
    // Address bytes in wire order, like the data.
    std::snprintf(buf, sizeof buf, "TX %02X code=%02X ad=%02X%02X%02X", f[1] & 0xF0, f[3], f[4], f[5], f[6]);
    std::string s = buf;
    const std::size_t dl = f.size() - 8;
    if (dl <= 64)
        s += " data=" + hexStr(f.data() + 7, dl);
    else
        s += " len=" + std::to_string(dl);
    // A version answer also shows its banner (data byte 14 on).
    if ((f[1] & 0xF0) == 0x20 && f[3] == 4 && dl > 14) {
        s += " banner=\"";
        // The text ends at a zero byte or at the end of the data, before the checksum. Quotes and
        // unprintable bytes show as '.', which keeps the log entry on one line and its quoting
        // intact.
        for (std::size_t i = 7 + 14; i < 7 + dl && f[i] != 0; ++i)
            s.push_back(f[i] >= 0x20 && f[i] < 0x7F && f[i] != '"' ? static_cast<char>(f[i]) : '.');
        s += "\"";
    }
    emit(s);
}

// Returns the rules that apply to this frame, in list order, and updates their counters. The
// pointers lead into cfg.rules and hold only until that list changes, so handleFrame uses them up
// within the same call.
std::vector<const Rule*> Core::Impl::firing(const Firmware::FrameInfo& fi)
{
    std::vector<const Rule*> out;
    for (Rule& r : cfg.rules) {
        if (r.fn && *r.fn != fi.fn)
            continue;
        if (r.sub && *r.sub != fi.sub)
            continue;
        if (r.pa && *r.pa != fi.pa)
            continue;
        // All bits of the rule must be set: 0x08 matches options 0x0C but not 0x04. A negative
        // fi.opt never matches.
        if (r.opt && (fi.opt < 0 || (fi.opt & *r.opt) != *r.opt))
            continue;
        if (r.name && trimName(*r.name) != trimName(fi.name))
            continue;
        if (r.frame && *r.frame != frameNo)
            continue;
        if (r.from && frameNo < *r.from)
            continue;
        // Counts only frames that passed every filter above, so nth means the nth matching frame,
        // not the nth frame on the link.
        ++r.seen;
        if (r.nth && *r.nth != r.seen)
            continue;
        // Without a count, a rule tied to nth or frame fires once and others without limit; 0
        // means no limit. With nth = 3 and no count the first two matches only raise seen, and the
        // third fires.
        const int limit = r.count >= 0 ? r.count : (r.nth || r.frame) ? 1 : 0;
        if (limit > 0 && r.fired >= limit)
            continue;
        // The draw comes last, so a frame ruled out earlier uses up no random number and does not
        // shift later results. p = 0 skips the draw and fires on each match.
        if (r.p > 0 && draw() >= r.p)
            continue;
        ++r.fired;
        out.push_back(&r);
        emit(std::string("FAULT ") + faultName(r.fault) + " frame=" + std::to_string(frameNo));
    }
    return out;
}

void Core::Impl::feedByte(std::uint8_t b, Micros at)
{
    // Silence is noticed only when the next byte comes. That byte is then pushed into a fresh
    // decoder, so it can begin a new frame.
    if (dec.inFrame() && at - lastByteAt > kFrameGapUs) {
        dec.reset();
        emit("ERR partial frame dropped");
    }
    lastByteAt = at;
    switch (dec.push(b)) {
    case HostDecoder::Event::None:
        break;
    case HostDecoder::Event::Error:
        emit(dec.error());
        break;
    case HostDecoder::Event::Frame:
        handleFrame(dec.frame(), at);
        break;
    }
}

// Takes one decoded frame through its checks, the rules and the firmware. Rules that change the
// identity or the firmware's behaviour take effect before fw->handle; those that damage the answer
// are left to schedule.
void Core::Impl::handleFrame(const HostFrame& f, Micros at)
{
    // Frames with a bad checksum or length count too, so a rule's frame number refers to the
    // position on the link. Such frames get no answer and reach no rule.
    ++frameNo;
    ++stats.rxFrames;
    if (!f.checksumOk) {
        emit("ERR checksum frame=" + std::to_string(frameNo));
        return;
    }
    // Writes and upload blocks get their own size check in the firmware.
    if (f.payload.size() > 260 && f.fn != 0x80) {
        emit("ERR length=" + std::to_string(f.length) + " frame=" + std::to_string(frameNo));
        return;
    }
    emit(fw->logLine(f));
    const Firmware::FrameInfo fi = fw->describe(f);
    const std::vector<const Rule*> fired = firing(fi);

    // Starts empty for each frame, so these settings last for one answer only. Changes to
    // cfg.identity below stay in force.
    FrameFaults ff;
    for (const Rule* r : fired) {
        switch (r->fault) {
        case Fault::SetId: {
            const auto id = r->argBytes("id");
            // Fewer than three bytes change only the leading ones; further bytes are ignored.
            for (std::size_t i = 0; i < 3 && i < id.size(); ++i)
                cfg.identity.idBytes[i] = id[i];
            const auto var = r->argBytes("variant");
            for (std::size_t i = 0; i < 3 && i < var.size(); ++i)
                cfg.identity.variantId[i] = var[i];
            if (!var.empty())
                cfg.identity.variantFromManifest = false;
            // With neither argument the first id byte is inverted, which is sure to differ: 0x12
            // becomes 0xED. Firing a second time turns it back.
            if (id.empty() && var.empty())
                cfg.identity.idBytes[0] ^= 0xFF;
            break;
        }
        case Fault::SetModel:
            // Without an argument the model toggles: 401 becomes 505, anything else becomes 401.
            cfg.identity.model = static_cast<int>(r->argInt("model", cfg.identity.model == 401 ? 505 : 401));
            break;
        case Fault::SetSerial:
            // The default is the next serial number; the cast wraps 65535 + 1 to 0.
            cfg.identity.serial = static_cast<std::uint16_t>(r->argInt("serial", cfg.identity.serial + 1));
            break;
        case Fault::ParForever: ff.parForever = true; break;
        case Fault::ProgressForever: ff.progressForever = true; break;
        case Fault::Busy: ff.busyRepolls = static_cast<int>(r->argInt("n", 2)); break;
        case Fault::Missing: ff.missing = true; break;
        case Fault::StillMissing: ff.stillMissing = true; break;
        case Fault::RefuseMon: ff.refuseMon = true; break;
        case Fault::KeepVersion: ff.keepVersion = true; break;
        case Fault::WrongVariant: ff.wrongVariant = true; break;
        case Fault::AckAddr: ff.ackAddr = true; break;
        case Fault::NoAck: ff.noAck = true; break;
        case Fault::AckMsg: ff.ackMsg = r; break;
        default: break;
        }
    }
    schedule(fw->handle(f, at, ff), fired, at, fi);
}

// Works in three steps: damage to the unstuffed frames, then damage to the wire bytes of the main
// answer, then queueing with the USB effects. Rules act in list order, so a BadCs rule is undone
// by a later rule that computes the checksum again.
void Core::Impl::schedule(std::vector<Answer> answers, const std::vector<const Rule*>& fired, Micros at,
                          const Firmware::FrameInfo& fi)
{
    // Index of the frame that answers; damage applies to it.
    auto mainIndex = [&]() -> long {
        for (long i = static_cast<long>(answers.size()) - 1; i >= 0; --i)
            if (answers[static_cast<std::size_t>(i)].main)
                return i;
        return -1;
    };
    Micros delay = 0;
    bool silence = false, merge = false, zlp = false, stall = false, disconnect = false;
    long oversize = 0, split = 0;
    std::vector<std::uint8_t> prefix;  // wire bytes before the answer

    for (const Rule* r : fired) {
        // Looked up again for each rule, because Stray moves the main answer and Status or
        // StatusLen may add one. f stays null while there is none.
        const long mi = mainIndex();
        std::vector<std::uint8_t>* f = mi >= 0 ? &answers[static_cast<std::size_t>(mi)].frame : nullptr;
        switch (r->fault) {
        case Fault::Silence: silence = true; break;
        case Fault::Delay:
        case Fault::Late:
            // Delays of several rules add up, in microseconds. "ms" is taken as it is, while
            // "units" are multiplied by tmMulMs: with tmMulMs = 50 a Late rule without arguments
            // adds 4 * 50 ms = 200000 us.
            delay += r->has("ms") ? r->argInt("ms", 0) * 1000
                                  : r->argInt("units", r->fault == Fault::Late ? 4 : 1) * cfg.tmMulMs * 1000;
            break;
        case Fault::BadCs:
            if (f)
                f->back() = static_cast<std::uint8_t>(f->back() + 1);
            break;
        case Fault::DataLen:
            if (f) {
                // Positive values put zero bytes before the checksum, negative ones take data
                // bytes from the end, at most all of them: by = -10 on a 12-byte frame removes its
                // 4 data bytes. The refit keeps the frame valid, so only the amount of data is
                // wrong.
                const long by = r->argInt("by", 1);
                if (by > 0)
                    f->insert(f->end() - 1, static_cast<std::size_t>(by), 0x00);
                else
                    f->erase(f->end() - 1 - std::min<long>(-by, static_cast<long>(f->size()) - 8), f->end() - 1);
                refit(*f);
            }
            break;
        case Fault::StatusLen: {
            const long n = r->argInt("len", 300);
            // Replaces the answer with a status frame of n filler bytes, or becomes the main
            // answer itself if the firmware gave none, so later rules can act on it.
            auto s = codec::progFrame(0x20, 0, {0, 0, 0}, std::vector<std::uint8_t>(static_cast<std::size_t>(n), 0x55));
            if (f)
                *f = s;
            else
                answers.push_back(Answer{s, at, true});
            break;
        }
        case Fault::LenLow:
            if (f) {
                // Only the length field changes, and its upper four bits become 0. The checksum is
                // made to match, so it does not give the change away.
                const long n = r->argInt("len", 4);
                (*f)[1] = static_cast<std::uint8_t>((*f)[1] & 0xF0);
                (*f)[2] = static_cast<std::uint8_t>(n & 0xFF);
                f->back() = codec::checksum(f->data(), f->size() - 1);
            }
            break;
        case Fault::RfwLen:
        case Fault::RfwSize:
            if (f && f->size() >= 8) {
                const std::array<std::uint8_t, 3> ad{(*f)[4], (*f)[5], (*f)[6]};
                // Turns the answer into a run-length one: two size bytes, low first, then the two
                // bytes of the repeated word. A frame of 256 data bytes becomes 00 01 and its
                // first two data bytes.
                const unsigned sz = fi.fn == 0x00 ? static_cast<unsigned>(f->size() - 8) : 256;
                std::vector<std::uint8_t> d{static_cast<std::uint8_t>(sz & 0xFF), static_cast<std::uint8_t>(sz >> 8),
                                            f->size() > 8 ? (*f)[7] : std::uint8_t{0xFF},
                                            f->size() > 9 ? (*f)[8] : std::uint8_t{0xFF}};
                if ((*f)[3] == 1 && f->size() == 12) {
                    // Already a run-length answer: keep its size and word.
                    d = {(*f)[7], (*f)[8], (*f)[9], (*f)[10]};
                }
                if (r->fault == Fault::RfwLen) {
                    d.resize(static_cast<std::size_t>(r->argInt("n", 6)), 0);
                } else {
                    const unsigned have = d[0] | (d[1] << 8);
                    // By default half the true size is reported: 256 bytes (00 01) turn into 128
                    // (80 00), while address and checksum stay right.
                    const long size = r->argInt("size", have / 2);
                    d[0] = static_cast<std::uint8_t>(size & 0xFF);
                    d[1] = static_cast<std::uint8_t>((size >> 8) & 0xFF);
                }
                *f = codec::progFrame(0x00, 1, ad, d);
            }
            break;
        case Fault::BadAddr:
            if (f && f->size() >= 8) {
                // The argument has the high byte first and the wire the low byte first, so ad = 01
                // 23 45 is sent as 45 23 01. Without it the lowest address bit is flipped.
                const auto ad = r->argBytes("ad");
                if (ad.size() >= 3) {
                    (*f)[4] = ad[2];
                    (*f)[5] = ad[1];
                    (*f)[6] = ad[0];
                } else {
                    (*f)[4] ^= 0x01;
                }
                f->back() = codec::checksum(f->data(), f->size() - 1);
            }
            break;
        case Fault::Stray: {
            // For a read the stray frame is as long as the real answer, so its size does not tell
            // them apart; otherwise it holds 4 bytes.
            const std::size_t n = static_cast<std::size_t>(r->argInt("len", fi.fn == 0x00 && f ? static_cast<long>(f->size()) - 8 : 4));
            const std::array<std::uint8_t, 3> ad{static_cast<std::uint8_t>(fi.pa & 0xFF),
                                                 static_cast<std::uint8_t>((fi.pa >> 8) & 0xFF),
                                                 static_cast<std::uint8_t>((fi.pa >> 16) & 0xFF)};
            Answer s{codec::progFrame(0x00, 0, ad, std::vector<std::uint8_t>(n, 0xEE)), at, false};
            // Goes in front of the main answer, and is not marked main, so the remaining rules
            // still damage the real one.
            answers.insert(answers.begin() + std::max(0L, mi), s);
            break;
        }
        case Fault::Type40:
            if (f) {
                (*f)[1] = static_cast<std::uint8_t>(0x40 | ((*f)[1] & 0x0F));
                f->back() = codec::checksum(f->data(), f->size() - 1);
            }
            break;
        case Fault::Status: {
            const auto code = static_cast<std::uint8_t>(r->argHex("code", 5));
            std::vector<std::uint8_t> msg = buildMessage(*r);
            if (code == 8 && !r->has("kind") && !r->has("raw")) {
                // A progress report: operation, address reached, flags, share.
                const auto addr = static_cast<std::uint32_t>(r->argHex("addr", fi.pa));
                msg = {static_cast<std::uint8_t>(r->argHex("op", fi.sub < 0 ? 0 : fi.sub)),
                       static_cast<std::uint8_t>(addr & 0xFF), static_cast<std::uint8_t>((addr >> 8) & 0xFF),
                       static_cast<std::uint8_t>((addr >> 16) & 0xFF), static_cast<std::uint8_t>(r->argHex("flags", 0)),
                       static_cast<std::uint8_t>(r->argInt("share", 100))};
            }
            auto s = statusMessageFrame(code, msg);
            if (f)
                *f = s;
            else
                answers.push_back(Answer{s, at, true});
            break;
        }
        case Fault::Even7F: {
            const long n = r->argInt("n", 2);
            // Kept apart from the frame, since these bytes must go out as they are: added to it
            // here they would be stuffed on a COM link. The defaults give 7F 7F 20 ahead of the
            // answer.
            prefix.insert(prefix.end(), static_cast<std::size_t>(n), 0x7F);
            prefix.push_back(static_cast<std::uint8_t>(r->argHex("byte", 0x20)));
            break;
        }
        case Fault::Merge: merge = true; break;
        case Fault::Zlp: zlp = true; break;
        case Fault::Stall: stall = true; break;
        case Fault::Disconnect: disconnect = true; break;
        case Fault::Oversize: oversize = r->argInt("len", 600); break;
        case Fault::Split: split = r->argInt("parts", 2); break;
        default: break;
        }
    }

    // Wins over all other effects. The answers are dropped before logging, so the log has no TX
    // line for them, though the firmware has already carried out the request.
    if (silence)
        return;
    // Logged before stuffing and wire damage: the log shows changes to the frame itself, but not
    // dropped, doubled or cut bytes.
    for (const Answer& a : answers)
        logTx(a.frame);

    // Wire form and wire-level damage of the main answer.
    const long mi = mainIndex();
    std::vector<Item> items;
    std::vector<Micros> dues;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        Item it;
        it.t.bytes = com() ? codec::stuff(answers[i].frame) : answers[i].frame;
        if (static_cast<long>(i) == mi) {
            for (const Rule* r : fired) {
                auto& w = it.t.bytes;
                // Positions count wire bytes, after stuffing on a COM link, and are limited to the
                // current length. At the very end Drop and Dup do nothing, while Lone7F appends.
                const long k = r->argInt("at", r->fault == Fault::Trunc ? static_cast<long>(w.size()) / 2
                                               : r->fault == Fault::Lone7F ? 5 : 3);
                const std::size_t ku = static_cast<std::size_t>(std::clamp<long>(k, 0, static_cast<long>(w.size())));
                switch (r->fault) {
                case Fault::Drop:
                    if (ku < w.size())
                        w.erase(w.begin() + static_cast<long>(ku));
                    break;
                case Fault::Dup:
                    if (ku < w.size())
                        w.insert(w.begin() + static_cast<long>(ku), w[ku]);
                    break;
                case Fault::Trunc:
                    w.resize(ku);
                    break;
                case Fault::Lone7F:
                    w.insert(w.begin() + static_cast<long>(ku),
                             {0x7F, static_cast<std::uint8_t>(r->argHex("byte", 0x33))});
                    break;
                case Fault::Noise: {
                    const std::uint8_t nb = static_cast<std::uint8_t>(r->argHex("byte", 0x55));
                    // The whole answer is replaced. A requested 0x7F is swapped for 0x55, so the
                    // noise holds no 0x7F byte.
                    w.assign(static_cast<std::size_t>(r->argInt("n", 1024)), nb == 0x7F ? 0x55 : nb);
                    it.countsFrame = false;
                    break;
                }
                default:
                    break;
                }
            }
            if (!prefix.empty())
                it.t.bytes.insert(it.t.bytes.begin(), prefix.begin(), prefix.end());
        }
        items.push_back(std::move(it));
        dues.push_back(answers[i].due + delay);
    }

    // The answers built above are thrown away; only the disconnect event is queued, after the
    // summed delay.
    if (disconnect) {
        Item d;
        d.t.kind = Transfer::Kind::Disconnect;
        d.countsFrame = false;
        ready.emplace(at + delay, std::move(d));
        return;
    }
    // The remaining effects shape USB transfers, so a COM link skips them.
    if (com()) {
        for (std::size_t i = 0; i < items.size(); ++i)
            ready.emplace(dues[i], std::move(items[i]));
        return;
    }

    // USB transfer shaping.
    if (merge && items.size() > 1) {
        Item m;
        for (Item& it : items)
            m.t.bytes.insert(m.t.bytes.end(), it.t.bytes.begin(), it.t.bytes.end());
        // The joined transfer waits for the latest of its parts: dues of 100 and 400 give 400, so
        // no frame leaves early. It counts as one frame.
        const Micros due = *std::max_element(dues.begin(), dues.end());
        items.assign(1, std::move(m));
        dues.assign(1, due);
    }
    if (split > 1 && mi >= 0 && static_cast<std::size_t>(mi) < items.size()) {
        const std::size_t at0 = merge ? 0 : static_cast<std::size_t>(mi);
        std::vector<std::uint8_t> all = std::move(items[at0].t.bytes);
        const Micros due = dues[at0];
        std::vector<Item> parts;
        const std::size_t n = static_cast<std::size_t>(split);
        for (std::size_t p = 0; p < n; ++p) {
            Item part;
            // The bounds join without gap or overlap: 10 bytes in 3 parts give 0-3, 3-6 and 6-10.
            // With more parts than bytes some parts are empty.
            const std::size_t b = all.size() * p / n, e = all.size() * (p + 1) / n;
            part.t.bytes.assign(all.begin() + static_cast<long>(b), all.begin() + static_cast<long>(e));
            part.countsFrame = p == 0;
            parts.push_back(std::move(part));
        }
        items.erase(items.begin() + static_cast<long>(at0));
        dues.erase(dues.begin() + static_cast<long>(at0));
        for (std::size_t p = 0; p < parts.size(); ++p) {
            items.insert(items.begin() + static_cast<long>(at0 + p), std::move(parts[p]));
            dues.insert(dues.begin() + static_cast<long>(at0 + p), due);
        }
    }
    // Queued ahead of the answers, so with the same due time the empty transfer comes out first.
    if (zlp) {
        Item z;
        z.t.kind = Transfer::Kind::ZeroLength;
        z.countsFrame = false;
        ready.emplace(at + delay, std::move(z));
    }
    // The stall or oversized transfer takes the place of the answers, which wait in held until the
    // host resets the pipes. When both are asked for, the stall is sent.
    if (stall || oversize > 0) {
        Item s;
        if (stall) {
            s.t.kind = Transfer::Kind::Stall;
        } else {
            s.t.bytes.assign(static_cast<std::size_t>(oversize), 0x55);
        }
        s.countsFrame = false;
        ready.emplace(at + delay, std::move(s));
        for (Item& it : items)
            held.push_back(std::move(it));
        return;
    }
    for (std::size_t i = 0; i < items.size(); ++i)
        ready.emplace(dues[i], std::move(items[i]));
}

// Gives an item its final times and puts it at the end of line. Traffic is counted here, so
// answers dropped while still in ready do not show in the statistics.
void Core::Impl::startOnLine(Item item, Micros due)
{
    if (item.t.kind == Transfer::Kind::Data) {
        if (item.countsFrame)
            ++stats.txFrames;
        stats.txBytes += item.t.bytes.size();
    }
    if (paced() && !item.t.bytes.empty()) {
        // An item due after the line fell idle starts a new run; otherwise it follows on directly.
        // At 9600 baud ten bytes due at 0 end at 10416, so a frame due at 5000 has its first byte
        // complete at 11458.
        if (due > txFree) {
            txAnchor = due;
            txCount = 0;
        }
        item.byteDue.reserve(item.t.bytes.size());
        for (std::size_t i = 0; i < item.t.bytes.size(); ++i)
            item.byteDue.push_back(byteEnd(txAnchor, txCount++));
        txFree = item.byteDue.back();
        item.t.due = txFree;
    } else {
        // Unpaced items and bus events have no byte times, but must not overtake bytes still being
        // sent.
        item.t.due = std::max(due, txFree);
    }
    line.push_back(std::move(item));
}

Micros Core::Impl::nextEvent() const
{
    Micros t = kNever;
    if (!input.empty())
        t = std::min(t, input.front().first);
    if (!ready.empty())
        t = std::min(t, ready.begin()->first);
    t = std::min(t, fw->nextTimer());
    return t;
}

// Handles everything due up to now in time order. The next time is looked up again on each pass,
// because a frame handled here can queue answers or set timers that are also due. At equal times
// input goes first, then answers, then timers.
void Core::Impl::run(Micros now)
{
    for (;;) {
        const Micros t = nextEvent();
        if (t > now)
            break;
        if (!input.empty() && input.front().first == t) {
            const auto [at, b] = input.front();
            input.pop_front();
            feedByte(b, at);
            continue;
        }
        if (!ready.empty() && ready.begin()->first == t) {
            auto node = ready.extract(ready.begin());
            startOnLine(std::move(node.mapped()), t);
            continue;
        }
        // Answers from a timer pass through no rules. onTimer has to move or clear the timer, or
        // this loop would not end.
        if (fw->nextTimer() <= t)
            schedule(fw->onTimer(t), {}, t, Firmware::FrameInfo{});
    }
}

// --- Core ---------------------------------------------------------------------

Core::Core(Config cfg) : d(std::make_unique<Impl>(std::move(cfg)))
{
    // Created after Impl, since it needs d->cfg. The callback holds this, so the Core object must
    // stay at its address while the firmware lives.
    d->fw = std::make_unique<Firmware>(d->cfg, [this](const std::string& s) { d->emit(s); });
}

Core::~Core() = default;

void Core::feed(const std::uint8_t* data, std::size_t n, Micros now)
{
    d->stats.rxBytes += n;
    // Without pacing the bytes arrive at once. Older events are settled first so that the new
    // bytes meet the state as of now, and the second run delivers answers that are due
    // immediately.
    if (!d->paced()) {
        d->run(now);
        for (std::size_t i = 0; i < n; ++i)
            d->feedByte(data[i], now);
        d->run(now);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        // Bytes fed while earlier ones are still arriving queue up behind them. At 9600 baud three
        // bytes fed at 0 end at 1041, 2083 and 3125, and one fed at 2000 ends at 4166.
        if (now > d->rxLast) {
            d->rxAnchor = now;
            d->rxCount = 0;
        }
        const Micros at = d->byteEnd(d->rxAnchor, d->rxCount++);
        d->rxLast = at;
        d->input.emplace_back(at, data[i]);
    }
    d->run(now);
}

void Core::advance(Micros now)
{
    d->run(now);
}

// Output as a plain byte stream. Order is strict: an item at the front that is not yet due holds
// back all behind it. Zero-length, stall and disconnect items are dropped when due, as they carry
// no bytes.
std::vector<std::uint8_t> Core::poll(Micros now)
{
    d->run(now);
    std::vector<std::uint8_t> out;
    while (!d->line.empty()) {
        Impl::Item& it = d->line.front();
        if (it.t.kind != Transfer::Kind::Data) {
            if (it.t.due > now)
                break;
            d->line.pop_front();
            continue;
        }
        if (it.byteDue.empty()) {
            if (it.t.due > now)
                break;
            out.insert(out.end(), it.t.bytes.begin() + static_cast<long>(it.sent), it.t.bytes.end());
            d->line.pop_front();
            continue;
        }
        // On a paced line a frame can come out over several calls; sent remembers how far it got.
        while (it.sent < it.t.bytes.size() && it.byteDue[it.sent] <= now)
            out.push_back(it.t.bytes[it.sent++]);
        if (it.sent < it.t.bytes.size())
            break;
        d->line.pop_front();
    }
    return out;
}

// Output as whole transfers: a paced one appears only when its last byte is complete. Bytes that
// poll has already handed out are cut off, so none is delivered twice.
std::vector<Transfer> Core::pollTransfers(Micros now)
{
    d->run(now);
    std::vector<Transfer> out;
    while (!d->line.empty() && d->line.front().t.due <= now) {
        Impl::Item& it = d->line.front();
        if (it.sent > 0)
            it.t.bytes.erase(it.t.bytes.begin(), it.t.bytes.begin() + static_cast<long>(it.sent));
        out.push_back(std::move(it.t));
        d->line.pop_front();
    }
    return out;
}

// The earliest time at which a later call can have something to do: the next event, or the next
// byte or item at the front of line. Items further back are not due sooner. Does not advance the
// simulation itself.
Micros Core::nextDueTime() const
{
    Micros t = d->nextEvent();
    if (!d->line.empty()) {
        const Impl::Item& it = d->line.front();
        const Micros lt = it.byteDue.empty() ? it.t.due : it.byteDue[std::min(it.sent, it.byteDue.size() - 1)];
        t = std::min(t, lt);
    }
    return t;
}

// Discards output that is queued or still waiting, then sends what a stall or oversized transfer
// had held back. The first run must come before the clearing, so that answers to input already due
// are lost as well; the second puts the released items on the line at once.
void Core::resetPipes(Micros now)
{
    d->emit("USB R");
    d->run(now);
    d->line.clear();
    d->ready.clear();
    for (Impl::Item& it : d->held)
        d->ready.emplace(now, std::move(it));
    d->held.clear();
    d->run(now);
}

void Core::clientConnected(Micros now)
{
    d->run(now);
    d->emit("USB connect");
}

// Input that has arrived by now is still carried out by the firmware; only then are its answers
// discarded.
void Core::clientDisconnected(Micros now)
{
    d->run(now);
    d->line.clear();
    d->ready.clear();
    d->emit("USB disconnect");
}

void Core::clientRefused(Micros now)
{
    d->run(now);
    d->emit("USB refused second client");
}

// The rule is copied with its seen and fired counters, so later changes to the caller's object
// have no effect here.
void Core::addRule(const Rule& r)
{
    d->cfg.rules.push_back(r);
}

void Core::clearRules()
{
    d->cfg.rules.clear();
}

const std::vector<Rule>& Core::rules() const
{
    return d->cfg.rules;
}

Identity& Core::identity()
{
    return d->cfg.identity;
}

// Stored in the configuration and given to the firmware too, so that both know the profile.
void Core::addProfile(const Profile& p)
{
    d->cfg.profiles.push_back(p);
    d->fw->addProfile(p);
}

LinkKind Core::link() const
{
    return d->cfg.link;
}

DeviceMemory& Core::memory(const std::string& module)
{
    return d->fw->memory(module);
}

std::vector<std::string> Core::memoryModules() const
{
    return d->fw->memoryModules();
}

std::string Core::selectedModule() const
{
    return d->fw->selected();
}

int Core::lastSelectionOptions() const
{
    return d->fw->selectedOptions();
}

bool Core::moduleInstalled(const std::string& module) const
{
    return d->fw->installed(module);
}

// Returns a copy; changing it does not alter the device, which is what setArea is for. Unknown
// names and areas the device lacks both give an empty result.
std::vector<std::uint8_t> Core::area(const std::string& module, const std::string& name)
{
    DeviceMemory& m = memory(module);
    if (name == "main")
        return m.main;
    if (name == "eeprom")
        return m.eeprom;
    if (name == "config")
        return m.config;
    if (name == "pld")
        return m.pld;
    if (name == "plm") {
        if (m.plm.empty())
            return {};
        // Packs the used parts of the PLM image into 96 + 96 + 48 + 1 = 241 bytes, starting at 0,
        // 96, 192 and 240. Packed byte 200 is therefore m.plm[520]. setArea must use the same
        // layout.
        std::vector<std::uint8_t> rows;
        rows.insert(rows.end(), m.plm.begin(), m.plm.begin() + 96);
        rows.insert(rows.end(), m.plm.begin() + 256, m.plm.begin() + 352);
        rows.insert(rows.end(), m.plm.begin() + 512, m.plm.begin() + 560);
        rows.push_back(m.plm[1024]);
        return rows;
    }
    if (name == "regs")
        return m.regs;
    if (name == "encrypt")
        return m.encrypt;
    if (name == "misc")
        return m.misc10;
    return {};
}

// Overwrites an area from its start; bytes beyond the end of the input keep their old value.
// Returns false and fills error, if given, for an unknown name or too much data, and the area is
// then unchanged.
bool Core::setArea(const std::string& module, const std::string& name, const std::vector<std::uint8_t>& bytes,
                   std::string* error)
{
    DeviceMemory& m = memory(module);
    auto fit = [&](std::vector<std::uint8_t>& area, bool growable) {
        // Areas whose size belongs to the device layout refuse longer input, while regs, encrypt
        // and misc grow to fit it.
        if (!growable && bytes.size() > area.size()) {
            if (error)
                *error = name + " of " + trimName(module) + " holds " + std::to_string(area.size()) + " bytes, file has " +
                         std::to_string(bytes.size());
            return false;
        }
        if (area.size() < bytes.size())
            area.resize(bytes.size(), 0xFF);
        std::copy(bytes.begin(), bytes.end(), area.begin());
        return true;
    };
    if (name == "main")
        return fit(m.main, false);
    if (name == "eeprom")
        return fit(m.eeprom, false);
    if (name == "config")
        return fit(m.config, false);
    if (name == "pld")
        return fit(m.pld, false);
    if (name == "plm") {
        if (m.plm.empty() || bytes.size() > 241) {
            if (error)
                *error = "plm area holds 241 bytes of a PLM device";
            return false;
        }
        const std::size_t starts[] = {0, 256, 512, 1024};
        const std::size_t lens[] = {96, 96, 48, 1};
        // Runs on across the four rows, so short input stops partway: 100 bytes fill plm[0..95]
        // and plm[256..259], and the rest stays as it was.
        std::size_t at = 0;
        for (int r = 0; r < 4; ++r)
            for (std::size_t i = 0; i < lens[r] && at < bytes.size(); ++i)
                m.plm[starts[r] + i] = bytes[at++];
        return true;
    }
    if (name == "regs")
        return fit(m.regs, true);
    if (name == "encrypt")
        return fit(m.encrypt, true);
    if (name == "misc")
        return fit(m.misc10, true);
    if (error)
        *error = "unknown area " + name;
    return false;
}

// Writes one file for each area that is not empty, named like "ROM.main.bin". The result of mkdir
// is not checked, since the directory may exist already; a directory that could not be made shows
// up as a write error. The first failure ends the dump and leaves the files written so far.
bool Core::dumpAll(const std::string& dir, std::string* error)
{
    ::mkdir(dir.c_str(), 0755);
    for (const std::string& module : memoryModules()) {
        for (const std::string& name : areaNames()) {
            const std::vector<std::uint8_t> bytes = area(module, name);
            if (bytes.empty())
                continue;
            const std::string path = dir + "/" + fileSafe(module) + "." + name + ".bin";
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!out) {
                if (error)
                    *error = "cannot write " + path;
                return false;
            }
        }
    }
    return true;
}

const std::vector<std::string>& Core::log() const
{
    return d->log;
}

void Core::clearLog()
{
    d->log.clear();
}

// The sink sees only lines logged from now on. Lines are stored in the log as well, whether or not
// a sink is set.
void Core::setLogSink(std::function<void(const std::string&)> sink)
{
    d->sink = std::move(sink);
}

void Core::logLine(const std::string& line)
{
    d->emit(line);
}

Stats Core::stats() const
{
    return d->stats;
}

std::string Core::statsText() const
{
    const Stats& s = d->stats;
    return "rx_frames=" + std::to_string(s.rxFrames) + "\nrx_bytes=" + std::to_string(s.rxBytes) +
           "\ntx_frames=" + std::to_string(s.txFrames) + "\ntx_bytes=" + std::to_string(s.txBytes) + "\n";
}

}  // namespace progsim
