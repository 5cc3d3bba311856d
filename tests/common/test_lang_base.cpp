// The product's translation base data/lng.dat against the terms its sources
// pass to the lookups, and the term reader those checks stand on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

#include "common/lang.h"
#include "common/settings_vars.h"
#include "tests/common/lang_terms.h"
#include "tests/support/temp_dir.h"

namespace {

// Every folder that builds into zel or kestrServer.
const char* const kProductDirs[] = {"app",    "autoprog", "buffers", "common", "devdb",  "editors", "engine",
                                    "link",   "platform", "script",  "server", "ui",     "utils"};

// The lookups, and the product's functions that hand a literal argument on to
// them (a later translate of a parameter or a member it fills).
const std::vector<TranslatingCall> kCalls = {
    {"translate", 0},
    {"translateText", 0},
    {"translateOpt", 0},
    {"translateFormat", 0},
    {"opResult", 0},                                   // the result line's title
    {"addLogLine", 0},                                 // the log bar
    {"identLine", 2, "engine/ident_report.cpp", 1},    // unless raw
    {"identPair", 2, "engine/ident_report.cpp", 1},
    {"identPair", 3, "engine/ident_report.cpp", 1},
    {"calibration4", 1, "engine/ident_report.cpp"},
    {"calibration4", 2, "engine/ident_report.cpp"},
    {"calibration4", 3, "engine/ident_report.cpp"},
    {"calibration4", 4, "engine/ident_report.cpp"},
    {"adapted", 0, "link/prg_message.cpp"},
    {"addressText", 0, "link/prg_message.cpp"},
    {"internalError", 0, "engine/transfers.cpp"},
    {"eepromTitle", 0, "engine/transfers.cpp"},
    {"eepromTitle", 1, "engine/transfers.cpp"},
    {"failArea", 0, "engine/device_ops.cpp"},
    {"refuse", 1, "engine/misc_write.cpp"},
    {"add", 0, "engine/op_shared.cpp"},
    {"translated", 0, "engine/selections.cpp"},
};

// Puts a term in quotes on a single line for the failure report, with line feeds and tabs written
// as escapes: a term ending in a line feed would otherwise split its entry.
std::string shown(const std::string& term)
{
    std::string out;
    for (const char c : term)
        out += c == '\n' ? std::string("\\n") : c == '\t' ? std::string("\\t") : std::string(1, c);
    return '"' + out + '"';
}

// Keeps just the texts, in source order. The default path matches none of the file suffixes in
// kCalls, so wrappers tied to one file do not count unless a case passes that file's path.
std::vector<std::string> terms(const std::string& source, const std::vector<TranslatingCall>& calls = kCalls,
                               const std::string& path = "x.cpp")
{
    std::vector<std::string> out;
    for (const SourceTerm& t : extractTerms(source, path, calls))
        out.push_back(t.term);
    return out;
}

using Strings = std::vector<std::string>;

TEST(LangBase, TermsAreReadAsTheCompilerReadsThem)
{
    struct Case {
        const char* what;
        const char* source;
        Strings expected;
    };
    const Case cases[] = {
        {"plain", R"(f(translate("Read"));)", {"Read"}},
        {"escapes", R"(translate("a\"b\\c\td\n\x41\101\u00e9\?");)", {"a\"b\\c\td\nAA\xc3\xa9?"}},
        {"joined over lines", "translateFormat(\" Warning \\n\"\n    \"%s \"  /* note */ \"end\");", {" Warning \n%s end"}},
        {"raw and prefixed", "translate(R\"x(say \"hi\")x\"); translate(u8\"caf\\u00e9\");", {"say \"hi\"", "caf\xc3\xa9"}},
        {"conditional branches", R"(translateFormat(cfg ? "A:%d" : big ? "B:%d" : "C:%d");)", {"A:%d", "B:%d", "C:%d"}},
        {"a named constant", "const char* const kQ =\n \"Sure?\";\nconfirm(translate(kQ));", {"Sure?"}},
        {"an indexed table", R"(const char* const kT[2] = {"One", "Two",}; x = translate(kT[i]);)", {"One", "Two"}},
        {"every assignment of a name", R"(switch (c) { case 1: text = "E1"; break; case 2: text = "E2"; } translate(text);)",
         {"E1", "E2"}},
        {"not a literal", R"(translate(name); translate(std::string("x") + y); translate(f("y"));)", {}},
        {"comments and other literals", "// translate(\"no\")\n/* translate(\"no\") */ puts(\"translate(\\\"no\\\")\");", {}},
        {"char literals and separators", R"(c = '"'; n = 1'000; translate("yes");)", {"yes"}},
        {"a wrapper's argument", R"(opResult("Read ROM", r); addLogLine(text, false);)", {"Read ROM"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(terms(c.source), c.expected);
    }
    // Wrappers of one file count there only; a raw flag keeps a text untranslated.
    const char* const list = R"(names = translated({"Lock Bit 1", "Lock Bit 2"});)";
    // The same source gives two terms or none depending on the path, because translated counts
    // only where the path ends with engine/selections.cpp.
    EXPECT_EQ(terms(list, kCalls, "engine/selections.cpp"), (Strings{"Lock Bit 1", "Lock Bit 2"}));
    EXPECT_EQ(terms(list, kCalls, "engine/other.cpp"), Strings{});
    // The text is argument 2 and the flag is argument 1. The second call passes the literal true
    // there, so its text is left out.
    EXPECT_EQ(terms(R"(identLine(0, false, "Code: %02XH", b); identLine(0, true, "raw %s", s);)", kCalls,
                    "engine/ident_report.cpp"),
              Strings{"Code: %02XH"});
}

TEST(LangBase, TermsCarryTheirLines)
{
    // Report is not among the calls, so its "%s" gives no term. The comment and the raw string
    // each contain a line feed, and both must be counted or the later line numbers would be too
    // small.
    const std::vector<SourceTerm> found =
        extractTerms("/* one\n two */\nReport(0, 1, \"%s\",\n  translate(\"A\"\n \"B\"));\ntranslate(R\"(x\ny)\");\ntranslate(\"C\");",
                     "x.cpp", kCalls);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].line, 4);
    EXPECT_EQ(found[1].line, 6);
    EXPECT_EQ(found[2].line, 8);
}

// term -> the places that pass it
std::map<std::string, std::set<std::string>> productTerms()
{
    namespace fs = std::filesystem;
    std::map<std::string, std::set<std::string>> out;
    const fs::path root(ZEL_SOURCE_DIR);
    for (const char* dir : kProductDirs) {
        // Iterating over a folder that does not exist would throw, so such a name is passed over.
        if (!fs::is_directory(root / dir))
            continue;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / dir)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            // Paths are taken relative to the source root, so they end with the suffixes that
            // kCalls names, such as engine/transfers.cpp, and stay short in the report.
            const std::string rel = fs::relative(e.path(), root).string();
            for (const SourceTerm& t : extractTerms(readFileBytes(e.path().string()), rel, kCalls))
                out[t.term].insert(rel + ":" + std::to_string(t.line));
        }
    }
    return out;
}

TEST(LangBase, EveryProductTermHasARussianTextWithTheSameFormat)
{
    ASSERT_EQ(loadLangData(std::string(ZEL_SOURCE_DIR) + "/data/lng.dat"), 0);
    // With language 0 translate hands back its argument, and each term would then look
    // untranslated.
    optLang = 1;
    const auto found = productTerms();
    // The reader must see the product's calls at all.
    ASSERT_TRUE(found.count("Device Database loading error"));
    ASSERT_TRUE(found.count("Unknown device: %s"));

    std::vector<std::string> missing, badFormat;
    for (const auto& [term, places] : found) {
        if (term.empty())
            continue;  // translate never looks up an empty text
        // The set is sorted, so the place named is the first in text order; a term used in several
        // places is reported once.
        const std::string where = " (" + *places.begin() + ")";
        // A lookup that fails returns the very pointer it was given, so comparing addresses tells
        // a missing term from a translation that happens to read the same. The key in the map does
        // not change during the pass, which keeps c_str() stable across these calls.
        const char* text = translate(term.c_str());
        if (text == term.c_str() || *text == '\0')
            missing.push_back(shown(term) + where);
        else if (translateFormat(term.c_str()) == term.c_str())
            badFormat.push_back(shown(term) + " -> " + shown(text) + where);
    }
    // Everything found is gathered first and reported in a single failure, so one run lists all
    // the terms that need work.
    std::string report;
    for (const std::string& m : missing)
        report += "\n  no Russian text: " + m;
    for (const std::string& b : badFormat)
        report += "\n  other format specifications: " + b;
    EXPECT_TRUE(missing.empty() && badFormat.empty()) << found.size() << " terms in the sources;" << report;
    // The language and the loaded base are process-wide, so they are put back for the tests that
    // follow.
    optLang = 0;
    resetLangState();
}

TEST(LangBase, ProductBaseIsUtf8)
{
    const std::string bytes = readFileBytes(std::string(ZEL_SOURCE_DIR) + "/data/lng.dat");
    // An empty file would pass the comparison below without proving anything.
    ASSERT_FALSE(bytes.empty());
    // The windows take the texts as UTF-8: a byte of another code page would
    // come back as a replacement character.
    const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // Decoding replaces an invalid byte with U+FFFD, which encodes as ef bf bd. The round trip
    // therefore gives back the same bytes only if the whole file was valid UTF-8.
    EXPECT_EQ(QString::fromUtf8(raw).toUtf8(), raw);
}

} // namespace
