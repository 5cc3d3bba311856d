// The ini reader and the script table's read and written forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/ini_file.h"
#include "server/script_table.h"
#include "server/server_trace.h"
#include "tests/server/server_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

// One handler call with its five strings in the order readIni passes them. The defaulted
// comparison lets whole vectors be matched, so a missing, extra or reordered call fails a test
// too.
struct Call {
    std::string section, key, value, comment, location;
    bool operator==(const Call&) const = default;
};

std::vector<Call> readAll(const std::string& path, int* rc = nullptr)
{
    std::vector<Call> calls;
    // The handler returns 0 each time, which lets the reading go on to the end of the file.
    int result = readIni(path, [&](const std::string& s, const std::string& k, const std::string& v,
                                   const std::string& c, const std::string& l) {
        calls.push_back({s, k, v, c, l});
        return 0;
    });
    if (rc)
        *rc = result;
    return calls;
}

} // namespace

TEST(IniReader, HandsKeyLinesWithSectionCommentAndLocation)
{
    TempDir dir;
    const std::string path = dir.write("a.ini",
                                       "; first\r\n"
                                       "; second\r\n"
                                       "[ Entries ]\r\n"
                                       "\t entry = 77 ; a=b.js \t\r\n"
                                       "\n"
                                       "no equals sign here\n"
                                       "[broken\n"
                                       "next=1\n"
                                       "[Other]x\n"
                                       "k==v\n");
    int rc = 1;
    std::vector<Call> calls = readAll(path, &rc);
    EXPECT_EQ(rc, 0);
    const std::vector<Call> expected = {
        {"Entries", "entry", "77 ; a=b.js", "second", path + "[4]"},
        {"Entries", "next", "1", "", path + "[8]"},
        {"Other", "k", "=v", "", path + "[10]"},
    };
    EXPECT_EQ(calls, expected);
}

TEST(IniReader, ReadsLongLinesWhole)
{
    TempDir dir;
    const std::string script = "/scripts/" + std::string(300, 'x') + ".js";
    std::vector<Call> calls = readAll(dir.write("a.ini", "[Entries]\nentry=5;" + script + "\n"));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].value, "5;" + script);
}

TEST(IniReader, HandlerStopsReading)
{
    TempDir dir;
    int seen = 0;
    // The first call returns 1, and any result but 0 is meant to stop the reading, so b=2 is not
    // seen. The caller gets -1, not the handler's own value.
    int rc = readIni(dir.write("a.ini", "a=1\nb=2\n"), [&](auto&, auto&, auto&, auto&, auto&) { return ++seen; });
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(seen, 1);
}

TEST(IniReader, MissingFileIsMinusTwoAndTraced)
{
    TempDir dir;
    ASSERT_TRUE(openServerTrace(dir.path()));
    // Starts at a value other than -2, so the result must come from readIni.
    int rc = 0;
    EXPECT_TRUE(readAll(dir.file("none.ini"), &rc).empty());
    EXPECT_EQ(rc, -2);
    EXPECT_NE(traceText(dir.path()).find("Config file " + dir.file("none.ini") + " not found"), std::string::npos);
}

TEST(ScriptTable, EntryLines)
{
    struct Case {
        const char* text;
        ScriptTable expected;
    };
    // A serial without a path is kept with an empty one, while one that is no number, is negative
    // or exceeds 32 bits drops its line. The later of two equal serials wins, key and section must
    // match exactly, and text after the path's ';' is ignored.
    const Case cases[] = {
        {"[Entries]\nentry=77;;a.js\n", {{77, "a.js"}}},
        {"[Entries]\nentry=77\n", {{77, ""}}},
        {"[Entries]\nentry=x;a.js\nentry=-5;b.js\nentry=99999999999;c.js\n", {}},
        {"[Entries]\nentry=77;a.js\nentry=77;b.js\n", {{77, "b.js"}}},
        {"[Entries]\nEntry=77;a.js\n[Other]\nentry=78;b.js\n", {}},
        {"[Entries]\nentry=500;/p/with blanks/s.js;ignored\nentry=9999;old.js\n",
         {{500, "/p/with blanks/s.js"}, {9999, "old.js"}}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh table for each case, so entries of an earlier one cannot count.
        ScriptTable table;
        EXPECT_EQ(readScriptTable(dir.write("k.ini", c.text), table), 0);
        EXPECT_EQ(table, c.expected);
    }
}

TEST(ScriptTable, WrittenFormSkipsEmptyPathsInSerialOrder)
{
    // Given out of order on purpose. Serials sort as numbers: 77 comes before 1234, which a text
    // sort would reverse.
    const ScriptTable table = {{9999, "old.js"}, {77, "/s/a.js"}, {500, ""}, {1234, "/s/with blanks.js"}};
    EXPECT_EQ(formatScriptTable(table), "[Entries]\nentry=77;/s/a.js\nentry=1234;/s/with blanks.js\nentry=9999;old.js\n");
    EXPECT_EQ(formatScriptTable({}), "[Entries]\n");
}

TEST(ScriptTable, WrittenFormReadsBack)
{
    TempDir dir;
    // 4294967295 is the largest unsigned 32-bit value. Backslashes must come back unchanged, with
    // no escaping.
    const ScriptTable table = {{1, "/a/b.js"}, {4294967295u, "c:\\x\\y.js"}};
    ScriptTable back;
    ASSERT_EQ(readScriptTable(dir.write("k.ini", formatScriptTable(table)), back), 0);
    EXPECT_EQ(back, table);
}

TEST(ScriptTable, FileNameIsAfterLastSlashOrBackslash)
{
    EXPECT_EQ(scriptFileName("/x/y/a.js"), "a.js");
    EXPECT_EQ(scriptFileName("c:\\x\\b.js"), "b.js");
    // With both separators in one path the last of either kind decides; looking for '/' alone
    // would give "z\c.js".
    EXPECT_EQ(scriptFileName("/x\\y/z\\c.js"), "c.js");
    EXPECT_EQ(scriptFileName("plain.js"), "plain.js");
}
