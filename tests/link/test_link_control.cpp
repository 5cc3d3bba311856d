// Link control: the version record, the type selection with its options,
// boot parameters and uploads, the identity check and the status answers.

#include <gtest/gtest.h>

#include <cstring>

#include "common/hooks.h"
#include "common/messages.h"
#include "common/run_mode.h"
#include "link/device_fields.h"
#include "link/framing.h"
#include "link/link_control.h"
#include "link/link_hooks.h"
#include "link/prg_message.h"
#include "link/request_queue.h"
#include "tests/link/link_test_util.h"

using namespace linktest;

namespace {

// A scripted programmer sits behind the port. It records the frames sent and gives the answers
// queued for each frame type; a type with no answer left stays silent, which the tests use for
// time-outs.
class LinkControl : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        useCom(true);
        attach(port);
        linkDeviceFields().moduleName = "27C256";
        linkDeviceFields().paramText = "Vpp=12.5,Tpw=100";
        // The preferences feed the option byte, so they start at 0 and a test sees just the bits
        // it asked for.
        prefVerify = 0;
        prefCheckIdents = 0;
        prefCheckDevPresence = 0;
    }

    // The option byte of every selection sent so far.
    std::vector<int> selectionOptions() const
    {
        std::vector<int> out;
        for (const Bytes& f : prog.framesOf(0x30))
            out.push_back(f[3]);
        return out;
    }

    ScriptedPort port;
    Programmer prog{port};
};

// The placeholder banner counts as identified until checkPrgId(1) forgets it.
TEST_F(LinkControl, PlaceholderBannerBeforeTheFirstIdentification)
{
    EXPECT_EQ(versionBanner(), "QM-909 v7.01a 29-10-xx");
    EXPECT_TRUE(isProgrammerIdentified());
    checkPrgId(1);
    EXPECT_FALSE(isProgrammerIdentified());
}

TEST_F(LinkControl, VerReadsModelAndSerial)
{
    prog.answer(0x50, versionAnswer(401, 1234));
    EXPECT_EQ(Ver(), 1);
    EXPECT_EQ(getSerialNo(), 1234);
    EXPECT_EQ(g_link.g_versionKnown, 1);
    EXPECT_EQ(g_link.linkState, 0);

    prog.answer(0x50, versionAnswer(505, 77));
    EXPECT_EQ(getVersion(), 0);
    EXPECT_EQ(getSerialNo(), 77);
}

TEST_F(LinkControl, RecVersionTakesOnlyAStatusFrameWithCodeFour)
{
    prog.answer(0x50, selAnswer(1));  // code 1
    EXPECT_EQ(Ver(), -1);
    EXPECT_EQ(g_link.g_versionKnown, 0);
    // The one queued answer is used up, so this call meets silence. It fails just as the wrong
    // code did; the failed write below is the case that sets linkState to 2.
    EXPECT_EQ(Ver(), -1) << "silence";
    EXPECT_EQ(g_link.linkState, 0) << "a silent programmer leaves the state at 0";

    port.failWrites = true;
    EXPECT_EQ(Ver(), -1);
    EXPECT_EQ(g_link.linkState, 2);
    EXPECT_TRUE(traced("Ver() ECEC_no_prog\n"));
}

TEST_F(LinkControl, SelectionDataLengthsAndOptionByte)
{
    // The data is the option byte plus ten name characters, 11 in all. A description adds 4 bytes
    // for the size, giving 15, and idents add one byte and themselves, so three of them give 19.
    // Fourteen idents are cut to 11: 16 + 11 = 27.
    struct Row {
        bool descr;
        Bytes idents;
        int verify, lang;
        uint16_t options;
        size_t dataLength;
        int optionByte;
    } rows[] = {
        {false, {}, 0, 0, 0x12, 11, 0x02},
        {true, {}, 1, 0, 0x02, 15, 0x12},
        {true, {0x1E, 0x95, 0x0F}, 0, 1, 0x1C, 19, 0x0D},
        {true, Bytes(14, 0xAB), 0, 0, 0, 16 + 11, 0x00},
    };
    for (const Row& r : rows) {
        prog.frames.clear();
        linkDeviceFields().hasIdentDescr = r.descr;
        linkDeviceFields().idents = r.idents;
        linkDeviceFields().size = 0x012345;
        // Bit 10 of the option byte comes from prefVerify and not from the caller: 12 without
        // verify becomes 02, and 02 with verify becomes 12. optLang sets bit 01, so 1C goes out as
        // 0D.
        prefVerify = r.verify;
        optLang = r.lang;
        ASSERT_EQ(sendSelType(curModuleName(), r.options), 0);
        ASSERT_EQ(prog.frames.size(), 1u);
        const Bytes& f = prog.frames[0];
        EXPECT_EQ(f.size() - 4, r.dataLength);
        EXPECT_EQ(f[3], r.optionByte);
        EXPECT_EQ(std::string(f.begin() + 4, f.begin() + 14), "27C256    ");
        if (r.descr) {
            // The byte 03 is followed by the size in three bytes, low byte first.
            EXPECT_EQ(hex(Bytes(f.begin() + 14, f.begin() + 18)), "03 45 23 01");
        }
    }
}

TEST_F(LinkControl, SndtypAddsTheCheckOptionsFromThePreferences)
{
    prefCheckIdents = 1;
    prefCheckDevPresence = 1;
    prog.answer(0x30, selAnswer(1));
    g_link.programmerId[0] = 0x0A;  // known programmer: no version query
    // With this id stored, the selection answer comes from a programmer already known, and sndtyp
    // sends no 50 frame. Several tests below store it to keep the version query out of the
    // exchange.
    std::memcpy(g_link.programmerId, "\x0A\x0B\x0C\x01\x02\x03", 6);
    EXPECT_EQ(sndtyp(1, OPT_FIRST), 0);
    EXPECT_EQ(selectionOptions(), std::vector<int>{0x2A});
    EXPECT_EQ(prog.count(0x50), 0);
}

TEST_F(LinkControl, ParameterRequestSendsBootParametersUnlessEnding)
{
    std::memcpy(g_link.programmerId, "\x0A\x0B\x0C\x01\x02\x03", 6);
    // The second argument 1 makes the answer ask for boot parameters; under OPT_END that request
    // is ignored.
    prog.answer(0x30, selAnswer(1, 1));
    EXPECT_EQ(sndtyp(1, OPT_END), 0);
    EXPECT_EQ(prog.count(0x40), 0);

    prog.answer(0x30, selAnswer(1, 1));
    prog.answer(0x40, selAnswer(1, 0));
    prog.answer(0x30, selAnswer(1, 0));
    EXPECT_EQ(sndtyp(1, 0), 0);
    ASSERT_EQ(prog.count(0x40), 1);
    const Bytes p = prog.framesOf(0x40)[0];
    EXPECT_EQ(std::string(p.begin() + 3, p.end() - 1), std::string("Vpp=12.5,Tpw=100") + '\0');
    // One of the three selections came from the ending call above, two from this call.
    EXPECT_EQ(prog.count(0x30), 3) << "the selection is repeated after the parameters";
    EXPECT_EQ(g_link.no_par, 0);
}

// Each try sends the parameters once and is asked for them again, so three tries end after three
// sends instead of looping.
TEST_F(LinkControl, EndlessParameterRequestsUseUpTheTries)
{
    linkPort = "COM7";
    std::memcpy(g_link.programmerId, "\x0A\x0B\x0C\x01\x02\x03", 6);
    prog.answerAlways(0x30, selAnswer(1, 1));
    prog.answerAlways(0x40, selAnswer(1, 0));
    const int r = sndtyp(3, 0);
    EXPECT_EQ(r & ~0xFF, static_cast<int>(0xFFFFFF00));
    EXPECT_EQ(prog.count(0x40), 3);
    EXPECT_FALSE(isProgrammerIdentified());
    linkError(r, 0);
    EXPECT_EQ(shown.back(), "Programmer is not connected to COM7");
}

// Answer code 2 makes sndtyp upload the module and select again. A second code 2 ends the call
// with -1 although tries remain, hence two selections and one upload. The uploader gets the name
// padded to ten characters.
TEST_F(LinkControl, ModuleMissingUploadsOnceThenEnds)
{
    std::memcpy(g_link.programmerId, "\x0A\x0B\x0C\x01\x02\x03", 6);
    std::vector<std::string> uploads;
    linkServiceDoubles().uploadModule = [&](const char* name) {
        uploads.push_back(name);
        return 0;
    };
    prog.answerAlways(0x30, selAnswer(2));
    EXPECT_EQ(sndtyp(3, 0), -1);
    EXPECT_EQ(uploads, std::vector<std::string>{"27C256    "});
    EXPECT_EQ(prog.count(0x30), 2);
    EXPECT_FALSE(isProgrammerIdentified());
}

TEST_F(LinkControl, ModuleMissingOnALaterTryStillUploads)
{
    std::memcpy(g_link.programmerId, "\x0A\x0B\x0C\x01\x02\x03", 6);
    int uploads = 0;
    linkServiceDoubles().uploadModule = [&](const char*) { return ++uploads, 0; };
    // Silence uses up try 0. Whether an upload is due depends on an earlier upload, not on the
    // number of the try.
    prog.answer(0x30, Bytes{});  // silence on try 0
    prog.answer(0x30, selAnswer(2));
    prog.answer(0x30, selAnswer(1));
    EXPECT_EQ(sndtyp(2, 0), 0);
    EXPECT_EQ(uploads, 1);
}

TEST_F(LinkControl, UploadFailureIsReturned)
{
    std::memcpy(g_link.programmerId, "\x0A\x0B\x0C\x01\x02\x03", 6);
    linkServiceDoubles().uploadModule = [](const char*) { return 0x0600; };
    prog.answer(0x30, selAnswer(2));
    EXPECT_EQ(sndtyp(3, 0), 0x0600);
}

TEST_F(LinkControl, TriesUsedUpGiveTheNotConnectedClass)
{
    linkRetry = 3;
    // S_TMO is -512, and its upper part is returned: -512 / 256 = -2. The failed write below comes
    // back as S_NOCONN, undivided.
    EXPECT_EQ(sndtyp(3, 0), -2) << "-512 becomes -2";
    EXPECT_EQ(prog.count(0x30), 3);
    EXPECT_EQ(sndtyp(0, 0), -2) << "no tries still makes one";
    port.failWrites = true;
    EXPECT_EQ(sndtyp(3, 0), S_NOCONN);
}

// Go-on answers repeat the selection without using a try, within a budget.
TEST_F(LinkControl, GoOnAnswersForEverEndWithinTheBudget)
{
    linkPort = "COM7";
    std::memcpy(g_link.programmerId, "\x0A\x0B\x0C\x01\x02\x03", 6);
    hooks().showMessage = [](const std::string&, const std::string&, unsigned) { return IDYES; };
    struct Row {
        const char* what;
        Bytes answer;
        int64_t msPerAnswer;  // on the port's virtual clock
        bool abort;
    };
    const Bytes question = progFrame(0x20, 6, 0x000001, {});  // kind 1, answered yes
    const Bytes info = progFrame(0x20, 7, 0x000001, {});
    const Row rows[] = {
        {"code 0, slow", selAnswer(0), 1000, false},   {"code 0, fast", selAnswer(0), 0, false},
        {"code 7, slow", info, 1000, false},           {"code 7, fast", info, 0, false},
        {"code 8, slow", selAnswer(8), 1000, false},   {"code 8, fast", selAnswer(8), 0, false},
        {"code 6 yes, slow", question, 1000, false},   {"code 6 yes, fast", question, 0, false},
        {"code 0, aborted", selAnswer(0), 0, true},    {"code 7, aborted", info, 0, true},
        {"code 8, aborted", selAnswer(8), 0, true},    {"code 6 yes, aborted", question, 0, true},
    };
    for (const Row& r : rows) {
        ScriptedPort p;
        Programmer prg(p);
        attach(p);
        auto answer = p.onWrite;
        // The programmer's own handler is wrapped so that the clock moves before it answers. The
        // nowMs hook reads the same clock, so an answer of 1000 ms costs no real time.
        p.onWrite = [&p, &r, answer](const Bytes& f) {
            p.clockMs += r.msPerAnswer;
            answer(f);
        };
        linkHooks().nowMs = [&p] { return p.clockMs; };
        prg.answerAlways(0x30, r.answer);
        // The flag is set before the call and takes effect after the first answer: one selection,
        // S_SHOWN, and the flag cleared again.
        g_abortFlag = r.abort ? 1 : 0;
        const int result = sndtyp(3, OPT_FIRST);
        const int sent = prg.count(0x30);
        if (r.abort) {
            EXPECT_EQ(result, S_SHOWN) << r.what;
            EXPECT_EQ(sent, 1) << r.what;
            EXPECT_EQ(g_abortFlag.load(), 0) << r.what << ": the request is taken";
        } else {
            EXPECT_EQ(static_cast<unsigned>(result) & ~0xFFu, 0xFFFFFF00u) << r.what << " " << result;
            // The limit is the first selection plus one repeat for each go-on answer allowed.
            EXPECT_LE(sent, kGoOnAnswers + 1) << r.what;
            // The clock moves by whole answers, so it may pass the budget before the call ends;
            // two answers are allowed for that.
            EXPECT_LE(p.clockMs, kGoOnBudgetMs + 2 * r.msPerAnswer) << r.what;
            if (r.msPerAnswer > 0) {
                EXPECT_GE(p.clockMs, kGoOnBudgetMs) << r.what << ": the time ends it";
            } else {
                // Fast answers leave the clock standing, so the time budget can never end these
                // rows.
                EXPECT_GE(sent, kGoOnAnswers) << r.what << ": the count ends it";
            }
            EXPECT_FALSE(isProgrammerIdentified()) << r.what;
        }
        // A row that ran out of budget has forgotten the programmer, so the id and the version
        // record are set up again for the next row.
        std::memcpy(g_link.programmerId, "\x0A\x0B\x0C\x01\x02\x03", 6);
        initVersionRecord(g_link.g_versionRecord);
    }
    g_abortFlag = 0;
    // The ports of the rows are gone by now, so the link is pointed back at the fixture's port
    // before teardown.
    attach(port);
}

// One try is enough for four selections because code 8 uses up none.
TEST_F(LinkControl, ProgressAnswersThenAcceptanceSucceed)
{
    std::memcpy(g_link.programmerId, "\x0A\x0B\x0C\x01\x02\x03", 6);
    for (int i = 0; i < 3; ++i)
        prog.answer(0x30, selAnswer(8));
    prog.answer(0x30, selAnswer(1));
    EXPECT_EQ(sndtyp(1, OPT_FIRST), 0);
    EXPECT_EQ(prog.count(0x30), 4);
}

TEST_F(LinkControl, IdentificationCopiesTheVersionRecord)
{
    prog.answer(0x30, selAnswer(1));
    prog.answer(0x50, versionAnswer(401, 0x1234));
    int monitorChecks = 0;
    linkServiceDoubles().chk4mon = [&] { return ++monitorChecks, 0; };
    EXPECT_EQ(sndtyp(1, 0), 0);
    EXPECT_EQ(monitorChecks, 1);
    const uint8_t* rec = g_link.g_versionRecord;
    // The record starts with the serial number, low byte first, so 1234 is stored as 34 12.
    // Offsets 2 and 15 check the bytes that follow: 13 places apart, and A0 + 13 = AD.
    EXPECT_EQ(rec[0], 0x34);
    EXPECT_EQ(rec[1], 0x12);
    EXPECT_EQ(rec[2], 0xA0);
    EXPECT_EQ(rec[15], 0xAD);
    EXPECT_EQ(versionBanner(), "QM-401 v7.01a");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec + VR_FIRMWARE), 5), "7.01a");
    EXPECT_EQ(versionDate(), "29-10-05");
    EXPECT_EQ(rec[29], 0);
    EXPECT_EQ(rec[38], 0);
    EXPECT_TRUE(traced("sn=4660 (0x1234) Prgmr=1 ia=1\n"));
    // Known now: the next selection asks no version.
    prog.answer(0x30, selAnswer(1));
    EXPECT_EQ(sndtyp(1, 0), 0);
    EXPECT_EQ(prog.count(0x50), 1);
}

TEST_F(LinkControl, SelectionReadsItsOwnAnswerAfterTheVersionQuery)
{
    // The version data byte 3 is not 0; the selection's par is.
    prog.answer(0x30, selAnswer(1, 0));
    prog.answer(0x50, versionAnswer(401, 1));
    // The parameter request has to be judged by the selection answer, not by the version answer
    // received after it. Read from the latter, byte 3 would look like a request and a 40 frame
    // would go out.
    EXPECT_EQ(sndtyp(1, 0), 0);
    EXPECT_EQ(prog.count(0x40), 0);
}

TEST_F(LinkControl, ModelChangeReloadsTheLibraryOnce)
{
    std::vector<int> reloads;
    // Model 505 reaches the hook as 0. The double must store that value as the current model; the
    // second identification then finds no change and reloads nothing.
    linkServiceDoubles().reloadLibrary = [&](int model) {
        reloads.push_back(model);
        g_link.g_programmerModel = model;
        return 0;
    };
    prog.answer(0x30, selAnswer(1));
    prog.answer(0x50, versionAnswer(505, 1));
    EXPECT_EQ(sndtyp(1, 0), 0);
    checkPrgId(1);
    prog.answer(0x30, selAnswer(1));
    prog.answer(0x50, versionAnswer(505, 1));
    EXPECT_EQ(sndtyp(1, 0), 0);
    EXPECT_EQ(reloads, std::vector<int>{0});
}

// Two tries are left when the reload fails, yet S_SHOWN ends the call after a single selection.
TEST_F(LinkControl, FailedReloadEndsTheSelectionAtOnce)
{
    linkServiceDoubles().reloadLibrary = [](int) { return -1; };
    prog.answerAlways(0x30, selAnswer(1));
    prog.answerAlways(0x50, versionAnswer(505, 1));
    EXPECT_EQ(sndtyp(3, 0), S_SHOWN);
    EXPECT_EQ(prog.count(0x30), 1);
}

// The selection is accepted but the 50 query stays unanswered. Both tries ask it, and the
// programmer is left unidentified.
TEST_F(LinkControl, FailedVersionQueryForgetsAndCountsTheTry)
{
    prog.answerAlways(0x30, selAnswer(1));
    EXPECT_EQ(sndtyp(2, 0), -1);
    EXPECT_EQ(prog.count(0x50), 2);
    EXPECT_FALSE(isProgrammerIdentified());
}

TEST_F(LinkControl, ResetLinkEmptiesTheBannerAndSelectsWithOptionFour)
{
    int updates = 0;
    hooks().sendMainFrame = [&](unsigned code, uintptr_t, intptr_t) -> intptr_t {
        updates += code == 0x47A;
        return 0;
    };
    prog.answer(0x30, selAnswer(1));
    prog.answer(0x50, versionAnswer(401, 9));
    resetLinkAndNotify();
    EXPECT_EQ(selectionOptions(), std::vector<int>{0x04});
    EXPECT_EQ(prog.count(0x50), 1) << "an empty banner forces the identification";
    EXPECT_EQ(updates, 1);
}

// S_MORE lets the caller go on, so code 7 shows its text and continues while code 5 shows the same
// text and ends. Codes without a meaning here are printed in hex, AB as ab, and count as not
// connected.
TEST_F(LinkControl, ChkAnswerTable)
{
    struct Row {
        uint8_t code;
        int result;
        const char* text;  // nullptr: nothing shown
    } rows[] = {
        {0, S_MORE, nullptr},
        {1, S_MORE, nullptr},
        {2, S_SHOWN, " Device not supported 02"},
        {3, 0x0500, nullptr},
        {4, S_NOCONN, "Unknown answer 04"},
        {7, S_MORE, "programmer says hi"},
        {8, S_MORE, nullptr},
        {9, S_NOCONN, "Unknown answer 09"},
        {0xAB, S_NOCONN, "Unknown answer ab"},
        {5, S_SHOWN, "programmer says hi"},
    };
    for (const Row& r : rows) {
        shown.clear();
        g_link.pkh = PktHead();
        g_link.pkh.type = 0x20;
        g_link.pkh.fn = r.code;
        const char text[] = "\0\0programmer says hi";
        g_link.pkh.ad[0] = 0;
        g_link.pkh.ad[1] = 0;
        g_link.pkh.ad[2] = 'p';
        // The message text begins in the third address byte and continues in the data. sizeof
        // includes the closing zero, so 18 bytes are copied: 17 characters and the terminator.
        std::memcpy(g_link.pkh.data, text + 3, sizeof text - 3);
        g_link.pkh.len = sizeof text - 3;
        EXPECT_EQ(chkAnswer(), r.result) << int(r.code);
        if (r.text) {
            ASSERT_EQ(shown.size(), 1u) << int(r.code);
            EXPECT_EQ(shown[0], r.text);
        } else {
            EXPECT_TRUE(shown.empty()) << int(r.code);
        }
    }
}

TEST_F(LinkControl, TimeOutReidentifiesAndChecksumErrorDoesNot)
{
    prog.answer(0x30, selAnswer(1));
    prog.answer(0x50, versionAnswer(401, 5));
    ASSERT_EQ(sndtyp(1, 0), 0);
    ASSERT_TRUE(isProgrammerIdentified());

    linkError(0x0200, 1);
    // 0200 is the checksum class: an answer did arrive, and the identification stays valid. The
    // time-out below drops it, so the next selection has to ask for the version again.
    EXPECT_TRUE(isProgrammerIdentified());
    linkError(S_TMO, 1);
    EXPECT_FALSE(isProgrammerIdentified());
}

} // namespace
