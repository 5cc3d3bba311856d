// Every operation under every fault leaves the pool whole and the queue
// empty, reports its failure, and the next read works.

#include <functional>

#include "engine/device_ops.h"
#include "engine/misc_write.h"
#include "engine/transfers.h"
#include "tests/engine/engine_fixture.h"
#include "tests/progsim/rules.h"

using namespace enginetest;

namespace {

// Crosses a table of device operations with a set of faults and checks that each pairing fails
// without damaging the link. The row says which faults make sense for it, cases() drops the rest,
// and the parameterised test runs what is left. For each case the test selects the profile, sets
// up the fault as simulator rules, a progress hook or refused questions, and only then runs the
// operation. Afterwards it checks the return value, the buffer pool and the result line, removes
// the fault and does one ordinary read.
struct OpRow {
    const char* name;
    const char* profile;
    bool writes;      // the operation's requests are writes
    bool asks;        // it asks a question that can be refused
    bool cancels;     // a progress step can stop it
    const char* resultTitle;  // its result line
    std::function<int()> run;
    int nth = 1;  // the request the fault hits (the configuration's pre-write is not checked)
};

// Only the first 16 bytes are 0xFF; the language zero-fills the other 112. The array is 128 bytes
// long because the erase and protection writes send that many.
const uint8_t kAll[128] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

std::vector<OpRow> ops()
{
    return {
        {"read", "rom32k", false, false, true, "Read ROM", [] { return readDevice(-1, -1); }},
        {"program", "rom32k", true, true, true, "Write ROM", [] { return programDevice(0, 0x8000); }},
        {"compare", "rom32k", false, false, true, "Compare Rom", [] { return compareDevice(-1, -1); }},
        {"blank", "rom32k", true, false, false, "Blank check", [] { return blankCheck(); }},
        {"datafit", "rom32k", false, false, true, "Data Fit Check ROM", [] { return dataFitCheckDevice(); }},
        {"idents", "rom32k", false, false, false, "Reading Idents", [] { return readIdents(); }},
        {"secret", "rom32k", true, true, false, "Write  secret bit(s)", [] { return miscwr(0, kAll, false); }},
        {"erase", "flash-sect", true, true, false, "Erasing Device", [] { return miscwr(1, kAll, true); }},
        {"poweroff", "rom32k", true, false, false, "Power OFF", [] { return miscwr(2, kAll, false); }},
        {"lockbits", "rom32k", true, true, false, "Write  MCS196 lock bits", [] { return miscwr(3, kAll, false); }},
        {"protect", "flash-sect", true, true, false, "Setting program protection", [] { return miscwr(4, kAll, false); }},
        {"unprotect", "flash-sect", true, true, false, "Unprotecting Device", [] { return miscwr(5, kAll, false); }},
        {"config", "pic6", true, true, false, "Write Config", [] { return miscwr(6, kAll, false); }, 2},
        {"encrypt", "rom32k", true, true, false, "Write Encrypt Array", [] {
             // The unit count is set when the row runs, after the test has selected the profile,
             // because the table itself is built while tests are being registered. A unit is 16
             // bytes, so 2 units make 32 bytes.
             devCtx().encUnits = 2;
             return miscwr(7, kAll, false);
         }},
        {"selftest", "rom32k", true, true, false, "Internal Programmer Test", [] { return miscwr(8, kAll, false); }},
        {"pldread", "pld-seg", false, false, true, "Read PLD", [] { return readDevice(-1, -1); }},
        {"pldprogram", "pld-seg", true, true, true, "Write PLD", [] { return programDevice(0, 2048); }},
        {"plmread", "plm", false, false, true, "Read PLM", [] { return readDevice(-1, -1); }},
        {"plmprogram", "plm", true, true, true, "Write PLM", [] { return programDevice(0, 4096); }},
    };
}

enum class Fault { Silence, BadChecksum, FailingAck, Status5, ProgressCancel, Refused };

// The row is held by value, so its callable stays valid after the vector returned by ops() is
// gone.
struct Case {
    OpRow op;
    Fault fault;
};

std::string faultName(Fault f)
{
    switch (f) {
    case Fault::Silence: return "silence";
    case Fault::BadChecksum: return "badcs";
    case Fault::FailingAck: return "ack";
    case Fault::Status5: return "status5";
    case Fault::ProgressCancel: return "cancel";
    case Fault::Refused: return "refused";
    }
    return "";
}

// Builds the pairs in table order. "program" writes and asks, so it gets all six faults, while
// "idents" does neither and cannot be cancelled, so it keeps only silence, badcs and status5.
std::vector<Case> cases()
{
    std::vector<Case> out;
    for (const OpRow& op : ops()) {
        for (Fault f : {Fault::Silence, Fault::BadChecksum, Fault::FailingAck, Fault::Status5, Fault::ProgressCancel,
                        Fault::Refused}) {
            if (f == Fault::FailingAck && !op.writes)
                continue;
            // A write can be cancelled even when its row has no progress step, because the
            // simulator can hold it in progress. Only rows with neither flag are dropped.
            if (f == Fault::ProgressCancel && !op.cancels && !op.writes)
                continue;
            if (f == Fault::Refused && !op.asks)
                continue;
            out.push_back({op, f});
        }
    }
    return out;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.op.name << "_" << faultName(c.fault); }

class FaultTable : public EngineTest, public ::testing::WithParamInterface<Case> {
protected:
    // A failed ASSERT in this helper returns from the helper only. The test records the failure
    // and carries on without the rule.
    void rule(const std::string& text)
    {
        progsim::Rule r;
        std::string error;
        ASSERT_TRUE(progsim::parseRule(text, &r, &error)) << error;
        port->core.addRule(r);
    }
};

TEST_P(FaultTable, FailureLeavesTheLinkReady)
{
    const Case& c = GetParam();
    use(c.op.profile);
    // Confirmations are off except in the Refused case, which turns them on again, so a question
    // cannot stop the other cases before they reach their fault.
    optPrgConf = 0;
    devCtx().mainBuf[0] = 0x00;  // so a program or a compare has work
    // The rule selector combines direction and position: "config" gives "on=write nth=2", so its
    // first write goes through and the second is hit.
    const std::string on = std::string(c.op.writes ? "on=write" : "on=read") + " nth=" + std::to_string(c.op.nth);
    switch (c.fault) {
    case Fault::Silence:
        rule("silence " + on);
        if (c.op.writes)
            rule("silence on=repoll count=0");  // a re-poll would fetch the answer
        break;
    case Fault::BadChecksum: rule("badcs " + on); break;
    case Fault::FailingAck: rule("ackmsg " + on + " kind=2 addr=10 need=01 dev=02"); break;
    case Fault::Status5: rule("status " + on + " code=05 kind=0 text=Failed"); break;
    case Fault::ProgressCancel:
        if (c.op.writes) {
            rule("progressforever " + on);
            RequestAbort();  // the progress dialog's Abort
        }
        // The hook is replaced for reads and writes alike; a read has no other source of
        // cancellation here.
        hooks().ReportProgress = [](int) { return -1; };
        break;
    case Fault::Refused:
        optPrgConf = 1;
        messageAnswers = {IDNO, IDNO};
        break;
    }
    EXPECT_NE(c.op.run(), 0);
    EXPECT_TRUE(poolFull());
    const std::string err = std::string(c.op.resultTitle) + ":-1";
    const auto lines = resultLines();
    // A refused programming question stops before any area.
    const bool noLine = c.fault == Fault::Refused && std::string(c.op.name).find("program") != std::string::npos;
    if (!noLine) {
        // Both ":-1" and ":1" count as a reported failure, since a comparison puts its number of
        // differences in that place.
        EXPECT_TRUE(std::find(lines.begin(), lines.end(), err) != lines.end() ||
                    std::find(lines.begin(), lines.end(), std::string(c.op.resultTitle) + ":1") != lines.end())
            << ::testing::PrintToString(lines);
    }
    for (const std::string& box : shown("box"))
        EXPECT_EQ(box.find("No free buffer"), std::string::npos);

    // The next 256-byte read works.
    hooks().ReportProgress = [](int) { return 0; };
    // Rules must go before the follow-up read, or one still installed could hit it. TIP_ADDR then
    // prepares the device again before request() is used directly.
    port->core.clearRules();
    ASSERT_EQ(TIP_ADDR(-1), 0);
    uint8_t buf[256];
    EXPECT_EQ(request(0, CM_REA, 0, buf, 256), 0);
    EXPECT_TRUE(poolFull());
}

// The name joins row and fault, as in "read_silence". Test names must be unique within the suite,
// so a new row needs a name of its own.
INSTANTIATE_TEST_SUITE_P(Rows, FaultTable, ::testing::ValuesIn(cases()), [](const auto& info) {
    return std::string(info.param.op.name) + "_" + faultName(info.param.fault);
});

} // namespace
