// The parameter rows: display texts, the Value/Meas split, hidden rows, the
// spin step, the format mapping and the parameters kept for Cancel.
#include <cstring>

#include "devdb/ext_base.h"
#include "devdb/par_base.h"
#include "devdb/param_rows.h"
#include "devdb/param_tables.h"
#include "tests/devdb/devdb_fixture.h"

namespace {

// One parameter value with its display text and the two parts that text is split into. A null text
// or value_ skips that comparison, as for the type 8 entry whose number comes from a table.
struct TextCase {
    int type, value, max;
    const char* text;
    const char* value_;
    const char* meas;
};

TEST(ParamRows, DisplayTextsAndTheirSplit)
{
    // Type 3 counts in units of 25 mks and changes to ms at 40 units: 39 gives 975 mks, 40 gives 1
    // ms, 4000 gives 100 ms. The voltage types count in 0.05 v, so 250 is 12.50 v. For types 6, 7,
    // 8, 9 and 11 the value equal to max is shown as AutoId.
    const TextCase cases[] = {
        {0, 0, 3, " 85 ma", "85", "ma"},          {0, 3, 3, "900 ma", "900", "ma"},
        {0, 1, 3, "300 ma", "300", "ma"},         {1, 0, 7, "  0 ma", "0", "ma"},
        {1, 7, 7, "350 ma", "350", "ma"},         {2, 1, 255, "  1 mks", "1", "mks"},
        {2, 255, 255, "255 mks", "255", "mks"},   {3, 1, 4000, "  25 mks", "25", "mks"},
        {3, 39, 4000, " 975 mks", "975", "mks"},  {3, 40, 4000, "  1 ms  ", "1", "ms  "},
        {3, 4000, 4000, "100 ms  ", "100", "ms  "}, {4, 0, 255, "0", "0", ""},
        {4, 255, 255, "255", "255", ""},          {5, 100, 300, " 5.00 v", "5.00", "v"},
        {5, 250, 300, "12.50 v", "12.50", "v"},   {5, 0, 300, " 0.00 v", "0.00", "v"},
        {6, 130, 131, " 6.50 v", "6.50", "v"},    {6, 131, 131, "AutoId ", "", "AutoId "},
        {9, 420, 420, "AutoId ", "", "AutoId "},  {10, 100, 420, " 5.00 v", "5.00", "v"},
        {11, 60, 61, " 3.00 v", "3.00", "v"},     {7, 0, 7, "100 ms", "100", "ms"},
        {7, 7, 7, "AutoId ", "", "AutoId "},      {8, 0, 31, nullptr, nullptr, "ms"},
        {8, 31, 31, "AutoId ", "", "AutoId "},    {12, 5, 9, "Unknown", "", "Unknown"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + ":" + std::to_string(c.value));
        const std::string text = paramDisplayText(c.type, c.value, c.max);
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
        std::string value, meas;
        // The number loses its leading blanks, but the unit keeps its trailing ones ("ms  "). A
        // text without a number, such as "AutoId ", goes to meas as a whole.
        splitDisplayText(text, value, meas);
        if (c.value_) {
            EXPECT_EQ(value, c.value_);
        }
        EXPECT_EQ(meas, c.meas);
    }
    char type8[16];
    // The expected text is built from the table itself, so the test checks the lookup and the
    // layout rather than a particular time.
    std::snprintf(type8, sizeof type8, "%3d ms", kTime8Table[5]);
    EXPECT_EQ(paramDisplayText(8, 5, 31), type8);
}

TEST(ParamRows, FormatMapping)
{
    const std::pair<int, const char*> codes[] = {{0, "BIN"}, {1, "HEX"}, {2, "SREQ"}, {3, "POF"}, {4, "JED"}};
    for (const auto& [code, name] : codes) {
        const int entry = formatEntry(code);
        EXPECT_STREQ(kFormatEntries[entry], name) << code;
        // The row edits a list position and the record stores a code, so each code must survive
        // the way there and back.
        EXPECT_EQ(entryFormat(entry), code) << name;  // both ways
        EXPECT_STREQ(formatName(code), name);
    }
    // An unknown code falls back to entry 0 in the list, while formatName() returns an empty text
    // for it.
    EXPECT_EQ(formatEntry(5), 0);  // shown as BIN
    EXPECT_STREQ(formatName(5), "");
    EXPECT_STREQ(formatName(-1), "");
}

class ParamRowsLib : public DevdbTest {
protected:
    void SetUp() override
    {
        DevdbTest::SetUp();
        copyFixture(dir.path());
        loadLibrary(dir.path());
    }
    // Finds a parameter by key in the set of the current device. ADD_FAILURE is used because a
    // fatal assertion cannot stand in a function that returns a value; the caller goes on with -1.
    int paramIndex(const char* key)
    {
        for (int i = 0; i < paramCount(); ++i)
            if (std::strcmp(paramRecord(i)->key, key) == 0)
                return i;
        ADD_FAILURE() << "no parameter " << key;
        return -1;
    }
    int value(int i)
    {
        ParamInfo info;
        getParam(i, info);
        return info.value;
    }
    TempDir dir;
};

TEST_F(ParamRowsLib, Qm401HidesCurrentProtectionAndRowsKeepTheirIndex)
{
    select("27C256");
    const std::vector<ParamRow> rows = buildParamRows();
    std::vector<std::string> keys;
    for (const ParamRow& r : rows)
        keys.push_back(paramRecord(r.index)->key);
    // The set has 11 parameters. The two currents, types 0 and 1, get no row on the QM-401, which
    // leaves nine.
    EXPECT_EQ(keys, (std::vector<std::string>{"upr", "vcp", "vc1", "vc2", "vcr", "vcb", "tim", "nwr", "ndw"}));
    // Model 0 is the QM-505, which shows all 11. With the hook unset the code behaves as for the
    // QM-401.
    devdbHooks().programmerModel = [] { return 0; };
    EXPECT_EQ(buildParamRows().size(), 11u);
    devdbHooks().programmerModel = nullptr;

    // A device whose hidden parameters stand between others: the rows after
    // them edit their own parameters.
    bool found = false;
    for (int d = 0; d < devCount() && !found; ++d) {
        devCtx().devIndex = d;
        settip(true);
        const std::vector<ParamRow> r = buildParamRows();
        // A row whose index differs from its position has a hidden parameter before it. Using the
        // position as the index would edit the wrong parameter from there on.
        for (std::size_t k = 0; k < r.size(); ++k)
            if (r[k].index != static_cast<int>(k)) {
                found = true;
                ParamInfo info;
                getParam(r[k].index, info);
                EXPECT_NE(info.type, 0);
                EXPECT_NE(info.type, 1);
                const int before = value(r[k].index);
                // Steps down when the value is already at its maximum, so that the step can change
                // it.
                stepParam(r[k].index, before < info.max ? 1 : -1);
                EXPECT_NE(value(r[k].index), before);
                ParamRow again = r[k];
                refreshParamRow(again);
                EXPECT_EQ(again.name, r[k].name);
                break;
            }
    }
    EXPECT_TRUE(found) << "no device with a hidden parameter between others";
}

TEST_F(ParamRowsLib, StepTable)
{
    select("27C256");
    const int tim = paramIndex("tim");
    const int vcp = paramIndex("vcp");
    ParamInfo info;
    getParam(tim, info);
    struct Case {
        int index, start, direction, result;
    };
    // Below 40 a step is one unit of 25 mks, from 40 on it is 40 units or 1 ms: 39 goes to 40,
    // then to 80. Downwards 80 and 41 both land on 40, and 40 itself stays. At either end the
    // value remains within the limits.
    const Case cases[] = {{tim, 39, 1, 40},  {tim, 40, 1, 80},  {tim, 80, -1, 40},
                          {tim, 40, -1, 40}, {tim, 41, -1, 40}, {tim, info.max, 1, info.max},
                          {tim, 1, -1, info.min > 0 ? info.min : 0}};
    for (const Case& c : cases) {
        setParam(c.index, c.start);
        // Both marks are cleared for each case, since a step must set them even if the value stays
        // the same, as at info.max.
        setParamsChanged(false);
        setResendRequest(false);
        EXPECT_EQ(stepParam(c.index, c.direction), c.result) << c.start << " " << c.direction;
        EXPECT_EQ(value(c.index), c.result);
        EXPECT_TRUE(paramsChanged());
        EXPECT_TRUE(resendRequested());
    }
    getParam(vcp, info);
    setParam(vcp, info.min);
    EXPECT_EQ(stepParam(vcp, -1), info.min);
    devdbHooks().programmerModel = [] { return 0; };  // QM-505: voltages from 60
    // 40 units are 2.00 v, below the QM-505 minimum of 60 units or 3.00 v, so even a step down
    // raises the value to 60.
    setParam(vcp, 40);
    EXPECT_EQ(stepParam(vcp, -1), 60);
}

TEST_F(ParamRowsLib, TypedMsValueIsLimitedAndShownAgain)
{
    select("27C256");
    const int tim = paramIndex("tim");
    std::vector<ParamRow> rows = buildParamRows();
    // tim is the seventh visible row, and nothing hidden precedes it, so position and parameter
    // index are both 6.
    ParamRow& row = rows[6];
    ASSERT_EQ(row.index, tim);
    setParam(tim, 80);
    refreshParamRow(row);
    ASSERT_EQ(row.meas, "ms  ");
    // The typed number is joined with the unit shown in the row, trailing blanks included. 150 ms
    // would be 6000 units and is limited to 4000, shown as 100 ms.
    setParamFromText(("150 " + row.meas).c_str(), tim);
    EXPECT_EQ(value(tim), 4000);
    refreshParamRow(row);
    EXPECT_EQ(row.value, "100");
    EXPECT_EQ(row.meas, "ms  ");
}

TEST_F(ParamRowsLib, RestoreParamsPutsTheTextAndTheRecordBack)
{
    select("27C256");
    std::string before;
    paramsToText(before, false);
    // Keeps the parameter text and the extension record, including the fact that there is none.
    // Restoring must then delete the record added below, not leave it.
    saveParamsForCancel();
    setParam(paramIndex("nwr"), 7);
    setParamsChanged(true);
    updateExtRecord("bin", 0);
    ASSERT_NE(findExtRecord(-1), nullptr);
    restoreParams();
    std::string after;
    paramsToText(after, false);
    EXPECT_EQ(after, before);
    EXPECT_EQ(findExtRecord(-1), nullptr);  // it had none
    EXPECT_FALSE(paramsChanged());

    // The second round starts with an existing record, which has to come back with its old
    // extension and format.
    updateExtRecord("srec", 2);
    saveParamsForCancel();
    updateExtRecord("bin", 0);
    restoreParams();
    ASSERT_NE(findExtRecord(-1), nullptr);
    EXPECT_EQ(findExtRecord(-1)->format, 2);
    EXPECT_EQ(findExtRecord(-1)->ext, "srec");
}

TEST_F(ParamRowsLib, StoreAreasFalseKeepsTheRecordsAreas)
{
    select("27C256");
    // areasText() puts EEPROM before config, so these boxes read "010". The records below hold
    // "111" or "100", and a "010" can therefore only have come from the boxes.
    frame.boxes = MemAreas{false, false, true};  // isMain, isConfig, isEeprom
    updateExtRecord("bin", 0, false);
    ASSERT_NE(findExtRecord(-1), nullptr);
    EXPECT_EQ(areasText(findExtRecord(-1)->getAreas()), "111");  // a new record: all set
    findExtRecord(-1)->setAreas(MemAreas{true, false, false});
    updateExtRecord("bin", 0, false);
    EXPECT_EQ(areasText(findExtRecord(-1)->getAreas()), "100");
    setParamsChanged(true);
    saveChipExt(false);
    EXPECT_EQ(areasText(findExtRecord(-1)->getAreas()), "100");

    updateExtRecord("bin", 0, true);
    EXPECT_EQ(areasText(findExtRecord(-1)->getAreas()), "010");
    // The record is set to "111" first, so the "010" after the save shows that saveChipExt(true)
    // took the boxes over.
    findExtRecord(-1)->setAreas(MemAreas{true, true, true});
    setParamsChanged(true);
    saveChipExt(true);
    EXPECT_EQ(areasText(findExtRecord(-1)->getAreas()), "010");
}

} // namespace
