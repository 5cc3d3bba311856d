// The translation base reader and the lookups.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/hooks.h"
#include "common/lang.h"
#include "common/settings_vars.h"
#include "common/um_codes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_capture.h"

namespace {

// Ends with a slash because the file names are appended directly.
const std::string kFixtures = std::string(ZEL_SOURCE_DIR) + "/tests/fixtures/lng/";

// The 8 bytes taken off are those of "long" with its quotes, the blank and the opening quote of
// the text: 8 + 65527 = 65535. What the file holds beyond that piece is not part of the expected
// text.
const std::string kLong(65535 - 8, 'a');  // the text that fills the first 65535-byte piece

// One row per distinct term in the fixture, so the size also serves as the expected number of
// entries. An unclosed term keeps its line feed in the key and maps to an empty text.
const std::vector<std::pair<std::string, std::string>> kCases = {
    {"tabterm", "tab text"},                                             // blanks and TABs
    {"Autoprogramming done", "Автопрограммирование завершено"},          // three blanks
    {" Autoprogramming done ", "с пробелами"},                           // blanks belong to the term
    {"say \"hi\"\nnow\tgo", "esc \"ok\"\n\t"},                           // \" \n \t
    {"backslash", "drop"},                                               // backslash + other character
    {"unclosed term\n", ""},                                             // runs to the line end, LF included
    {"no text", ""},
    {"dup", "second"},                                                   // the last duplicate wins
    {"junk", "kept"},                                                    // trailing junk ignored
    {"crlf", "windows"},                                                 // CR before LF dropped
    {"crlf open\n", ""},
    {"long", kLong},                                                     // 70,000 characters: two pieces
    {"tail", "ok"},
    {"endterm", "end"},                                                  // trailing backslash at EOF
};

TEST(Lng, CasesFileMapsEveryTerm)
{
    ASSERT_EQ(loadLangData(kFixtures + "lng_cases.dat"), 0);
    optLang = 1;
    for (const auto& [term, text] : kCases) {
        SCOPED_TRACE(term.substr(0, 40));
        EXPECT_EQ(translate(term), text);
    }
    // Blank lines, a line of blanks and an empty term add nothing.
    EXPECT_EQ(langTermCount(), kCases.size());
}

TEST(Lng, FilesWithoutTermsLoad)
{
    struct Case {
        const char* file;
        std::size_t terms;
    };
    const Case cases[] = {{"blank_lines.dat", 0}, {"blank_tail.dat", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(loadLangData(kFixtures + c.file), 0);
        EXPECT_EQ(langTermCount(), c.terms);
    }
    TempDir dir;
    ASSERT_EQ(loadLangData(dir.write("empty.dat", "")), 0);
    // The file loaded just before left one term, so 0 shows that a load replaces the old entries,
    // even when the new file is empty.
    EXPECT_EQ(langTermCount(), 0u);
    optLang = 1;
    const char* text = "Autoprogramming done";
    // Compares addresses: with nothing loaded, the caller's own pointer comes back.
    EXPECT_EQ(translate(text), text);
}

TEST(Lng, EdgesAtTheEndOfTheBytes)
{
    // Each ends where a parser that skips the quote or an escape blindly
    // steps over the end.
    struct Case {
        std::string bytes;
        std::size_t terms;  // with a term, it is "a" and maps to ""
    };
    // A quote or backslash at the very end adds no character. An opening quote with nothing behind
    // it gives no term, while a one-letter term counts even if its closing quote is missing. In
    // the case with \q the backslash and the letter are both dropped, which leaves "a".
    const Case cases[] = {
        {"\"", 0}, {"\"\\", 0}, {"   ", 0}, {"\t", 0},
        {"\"a\" \"", 1}, {"\"a\" \"\\", 1}, {"\"a\\", 1}, {"\"a\\q\"", 1}, {"\"a\"", 1},
    };
    // The lookups below need a language other than 0, since with 0 they would return "a" itself
    // and not the empty text.
    optLang = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        loadLangDataFromBytes(c.bytes);
        EXPECT_EQ(langTermCount(), c.terms);
        if (c.terms == 1) {
            EXPECT_STREQ(translate("a"), "");
        }
    }
}

TEST(Lng, UnreadablePathShowsErrorAndFails)
{
    std::vector<std::string> boxes;
    // Replaces the message box with a list, so the wording and the order of the errors can be
    // checked without a window.
    hooks().showBox = [&](const std::string& text, unsigned) { boxes.push_back(text); };
    TempDir dir;
    const std::string asDir = dir.path() + "/lng.dat";
    ASSERT_EQ(::mkdir(asDir.c_str(), 0700), 0);  // opens, but does not read
    const std::string missing = dir.path() + "/missing.dat";

    EXPECT_EQ(loadLangData(asDir), -1);
    EXPECT_EQ(loadLangData(missing), -1);
    // A file that opens but cannot be read and one that does not exist give the same message, with
    // the path at its end.
    EXPECT_EQ(boxes, (std::vector<std::string>{"Lang data err: " + asDir, "Lang data err: " + missing}));
}

TEST(Lng, TranslateLookups)
{
    // The doubled backslashes leave \n as two characters in the base, so it is the reader that has
    // to turn them into a line feed, in the term as well as in the text.
    loadLangDataFromBytes("\"Open\" \"Открыть\"\n\"Blank\" \"\"\n\"line\\nfeed\" \"перевод\\nстроки\"\n");
    TraceCapture trace;

    const char* open = "Open";
    // EXPECT_EQ on two char pointers compares addresses, so this checks that no copy is made; the
    // EXPECT_STREQ lines compare the characters.
    EXPECT_EQ(translate(open), open);  // language 0: the argument itself
    EXPECT_EQ(trace.text(), "");

    optLang = 1;
    EXPECT_STREQ(translate("Open"), "Открыть");
    const char* owned = translate("Open");
    // The argument is a temporary that dies at the end of the statement. The result must point
    // into the map, because callers keep it beyond that.
    EXPECT_EQ(translate(std::string("Open").c_str()), owned);  // map-owned, the same every time
    EXPECT_STREQ(translate("Blank"), "");
    EXPECT_STREQ(translate("line\nfeed"), "перевод\nстроки");
    EXPECT_EQ(translate(std::string("Open")), "Открыть");
    EXPECT_EQ(trace.text(), "");

    const char* missing = "Not there";
    EXPECT_EQ(translate(missing), missing);
    EXPECT_EQ(translate(std::string("Nor here")), "Nor here");
    // Each failed lookup leaves one line, through the pointer form and the string form alike. The
    // lookup made with language 0 left none.
    EXPECT_EQ(trace.text(), "untranslated term: \"Not there\"\nuntranslated term: \"Nor here\"\n");

    optLang = 2;  // any language but 0 translates
    EXPECT_STREQ(translateText("Open"), "Открыть");
    // isRussian is stricter than the lookups: language 2 translates but is not Russian.
    EXPECT_FALSE(isRussian());
}

TEST(Lng, EmptyMapReturnsTextSilently)
{
    TraceCapture trace;
    optLang = 1;
    const char* text = "Anything";
    // With no base loaded a lookup is not reported as untranslated, or each text shown would add a
    // line to the trace. A null pointer comes back as null.
    EXPECT_EQ(translate(text), text);
    EXPECT_EQ(translate(nullptr), nullptr);
    EXPECT_EQ(trace.text(), "");
}

TEST(Lng, TranslateOptSetsFlag)
{
    loadLangDataFromBytes("\"Open\" \"Открыть\"\n");
    const char* open = "Open";
    // Starts at a value the call never stores, so the 0 below must have been written by it.
    int flag = -1;
    EXPECT_EQ(translateOpt(open, &flag), open);
    EXPECT_EQ(flag, 0);
    optLang = 1;
    EXPECT_STREQ(translateOpt(open, &flag), "Открыть");
    EXPECT_EQ(flag, 1);
}

TEST(Lng, SetLanguageStoresAndRebuilds)
{
    std::vector<std::pair<unsigned, uintptr_t>> sent;
    // Keeps the message code and its first parameter, which carries the language; the last
    // parameter is dropped.
    hooks().sendMainFrame = [&](unsigned code, uintptr_t w, intptr_t) -> intptr_t {
        sent.emplace_back(code, w);
        return 0;
    };
    setLanguage(1);
    EXPECT_EQ(getLanguage(), 1);
    EXPECT_TRUE(isRussian());
    // The stored language stays at 1, yet the rebuild message is sent again, which is the second
    // entry in the expected list.
    setLanguage(-1);  // keeps the stored language
    EXPECT_EQ(getLanguage(), 1);
    setLanguage(0);
    EXPECT_EQ(getLanguage(), 0);
    const std::vector<std::pair<unsigned, uintptr_t>> expected = {
        {0x46F, 1}, {0x46F, 1}, {0x46F, 0}};
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(UM_REBUILD_UI, 0x46Fu);
}

TEST(Lng, TranslateFormatKeepsConversions)
{
    struct Case {
        const char* term;
        const char* translation;
        bool accepted;
    };
    // Conversions are compared one by one in order, with flags, width, precision, length and
    // letter all having to match; the plain text around them is free. So "%s %d" against "%d %s"
    // fails although both have the same two conversions: the caller's arguments keep their order,
    // and a number would be read as a string pointer.
    const Case cases[] = {
        {"Read %d bytes", "Прочитано %d байт", true},
        {"%s: %d%%", "%s: %d %% готово", true},       // "%%" is no conversion
        {"100%%", "100%%", true},
        {"Addr %04X", "Адрес %04X", true},
        {"%-8s|%5.2f|%lu", "%-8s|%5.2f|%lu !", true},
        {"Can't open %s", "%s%n", false},             // an added conversion
        {"%d of %d", "%d из %s", false},              // conversion
        {"Addr %04X", "Адрес %4X", false},           // flags
        {"%5d", "%6d", false},                        // width
        {"%.2f", "%.3f", false},                      // precision
        {"%ld", "%d", false},                         // length
        {"%s %d", "%d %s", false},                    // order
        {"Done", "Готово %s", false},
        {"Size %d", "Размер %d %", false},            // a stray '%'
        {"%d items", "штук", false},                  // a dropped conversion
    };
    for (const Case& c : cases) {
        // Names the term in a failure, since the rows share the same checks.
        SCOPED_TRACE(c.term);
        resetLangState();
        loadLangDataFromBytes(std::string("\"") + c.term + "\" \"" + c.translation + "\"\n");
        optLang = 1;
        TraceCapture trace;
        // An accepted translation comes back as the base has it. A rejected one gives the caller's
        // own pointer, so the message still appears in English with a format that fits its
        // arguments, and the trace quotes the translation that was turned down.
        const char* got = translateFormat(c.term);
        if (c.accepted) {
            EXPECT_STREQ(got, c.translation);
            EXPECT_EQ(trace.text(), "");
        } else {
            EXPECT_EQ(got, c.term);
            EXPECT_EQ(trace.text(), std::string("bad translated format: \"") + c.translation + "\"\n");
        }
    }
}

TEST(Lng, TranslateFormatWithoutTranslation)
{
    loadLangDataFromBytes("\"Other\" \"Другое\"\n");
    const char* format = "Read %d bytes";
    EXPECT_EQ(translateFormat(format), format);  // language 0
    optLang = 1;
    // A format without an entry falls back to the argument just as with language 0, so the caller
    // can pass the result on with the same arguments in either case.
    EXPECT_EQ(translateFormat(format), format);  // not in the base
}

} // namespace
