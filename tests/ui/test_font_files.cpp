/*
 * Checks the Windows version table, the probe for signed fonts, the lookup of a family's file and
 * the enumeration of installed fonts. The first two are run over tables of cases; the probe works
 * on fixture files and then on raw bytes, where the length can be varied. The lookup and the
 * enumeration use the machine's real fonts, so DejaVu must be installed. The enumeration remembers
 * its position between calls, which makes the order of calls in its test significant.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/temp_dir.h"
#include "ui/font_files.h"

namespace {

std::string fixture(const char* name) { return std::string(ZEL_SOURCE_DIR) + "/tests/fixtures/otf/" + name; }

TEST(FontFiles, WinVersionTable)
{
    // Most rows sit on either side of a build limit. With version 4.0, build 950 alone is Windows
    // 95 and 951 to 1080 are SP1; with 4.10, SP1 runs from 1999 to 2182 and 2183 starts the next
    // entry. Whatever fits no entry gets code 0.
    struct Case {
        unsigned platform, major, minor, build;
        const char* name;
        int code;
    } cases[] = {
        {1, 4, 0, 949, "unknown Windows version", 0},
        {1, 4, 0, 950, "Windows 95", 1},
        {1, 4, 0, 951, "Windows 95 SP1", 2},
        {1, 4, 0, 1080, "Windows 95 SP1", 2},
        {1, 4, 3, 1081, "Windows 95 OSR2", 3},
        {1, 4, 0, 0x12340000u | 950, "Windows 95", 1},  // only the low 16 bits count
        {1, 4, 10, 1998, "Windows 98", 4},
        {1, 4, 10, 1999, "Windows 98 SP1", 5},
        {1, 4, 10, 2182, "Windows 98 SP1", 5},
        {1, 4, 10, 2183, "Windows 98 SE", 6},
        {1, 4, 90, 3000, "Windows ME", 7},
        {1, 4, 50, 3000, "unknown Windows version", 0},
        {2, 3, 51, 0, "Windows NT 3.51", 101},
        {2, 4, 0, 0, "Windows NT 4", 102},
        {2, 5, 0, 0, "Windows 2000", 103},
        {2, 5, 1, 0, "Windows XP", 104},
        {2, 5, 2, 0, "Windows XP", 104},
        {2, 6, 0, 0, "unknown Windows version", 0},
        {3, 0, 0, 0, "Windows CE", 201},
        {0, 4, 0, 950, "unknown Windows version", 0},
    };
    for (const Case& c : cases) {
        const ui::WinVersion v = ui::winVersionOf(c.platform, c.major, c.minor, c.build);
        EXPECT_STREQ(v.name, c.name) << c.platform << " " << c.major << "." << c.minor << " " << c.build;
        EXPECT_EQ(v.code, c.code) << c.name;
    }

    // Eight bytes hold the seven letters of "unknown" and the terminating zero. code starts at 5
    // to prove that it is written even when the version is not known.
    char name[8];
    int code = 5;
    EXPECT_EQ(getWinVer(name, sizeof name, &code), 0);
    EXPECT_STREQ(name, "unknown");  // cut to size - 1
    EXPECT_EQ(code, 0);
}

TEST(FontFiles, OpenTypeProbe)
{
    TempDir dir;
    struct Case {
        std::string path;
        // A directory, a missing file and an empty path are plain negatives, so callers need not
        // test the path beforehand.
        bool want;
    } cases[] = {
        {fixture("dsig.ttf"), true},
        {fixture("dsig_lower.ttf"), true},
        {fixture("no_dsig.ttf"), false},
        {fixture("otto.otf"), false},
        {fixture("zero_tag.ttf"), false},    // the scan stops at the zero tag
        {fixture("huge_count.ttf"), false},  // 0xFFFF tables in 40 bytes: one whole record
        {fixture("short.bin"), false},       // 11 bytes
        {dir.path(), false},
        {dir.file("missing.ttf"), false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isOpenTypeFont(c.path), c.want) << c.path;

    // The record cut off by the file's end is never read: the same bytes
    // with the record completed are a signed font.
    std::string bytes = readFileBytes(fixture("huge_count.ttf"));
    // The header takes 12 bytes and a table record 16, so 40 bytes hold one whole record and 12
    // bytes of a second. Four more complete it at 44.
    ASSERT_EQ(bytes.size(), 40u);
    bytes.append(4, '\0');
    EXPECT_TRUE(isOpenTypeFontData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    // The buffer now holds the complete record, yet a length of 40 still gives false: the length
    // passed in sets the limit.
    EXPECT_FALSE(isOpenTypeFontData(reinterpret_cast<const uint8_t*>(bytes.data()), 40));
    EXPECT_FALSE(isOpenTypeFontData(nullptr, 0));
}

TEST(FontFiles, FontFileOfAFamily)
{
    char display[128];
    char file[512];
    // The name is matched as a prefix, so only its 11 characters are compared; the display name
    // may go on after them.
    ASSERT_EQ(getFontFile("DejaVu Sans", display, sizeof display, file, sizeof file), 1);
    EXPECT_EQ(strncasecmp(display, "DejaVu Sans", 11), 0) << display;
    const std::string path = file;
    EXPECT_EQ(path.front(), '/');
    EXPECT_EQ(path.substr(path.size() - 4), ".ttf");
    // Case-insensitive over the name's length.
    EXPECT_EQ(getFontFile("dejavu sans m", display, sizeof display, file, sizeof file), 1);
    EXPECT_EQ(strncasecmp(display, "DejaVu Sans Mono", 16), 0) << display;

    char small[6];
    // The display name is cut to five characters plus the terminator, and the call still succeeds.
    ASSERT_EQ(getFontFile("DejaVu", small, sizeof small, file, sizeof file), 1);
    EXPECT_STREQ(small, "DejaV");

    // An empty name is refused, although as a prefix it would fit every font. A missing display
    // buffer also makes the call fail, even for a font that exists.
    EXPECT_EQ(getFontFile("", display, sizeof display, file, sizeof file), 0);
    EXPECT_EQ(getFontFile(nullptr, display, sizeof display, file, sizeof file), 0);
    EXPECT_EQ(getFontFile("No Such Font Family", display, sizeof display, file, sizeof file), 0);
    EXPECT_EQ(getFontFile("DejaVu Sans", nullptr, 0, file, sizeof file), 0);
}

TEST(FontFiles, EnumerationRestartsAndEnds)
{
    std::string name, data;
    // A null subkey means continue, and with no enumeration open that gives 259, the same value as
    // at the end.
    EXPECT_EQ(enumFontValue(nullptr, &name, &data), 259) << "nothing open";
    ASSERT_EQ(enumFontValue("Fonts", &name, &data), 0);
    const std::string first = name;
    std::string previous = name;
    int count = 1;
    int r;
    while ((r = enumFontValue(nullptr, &name, &data)) == 0) {
        // Equal neighbours are allowed; only a step backwards in the order is an error.
        EXPECT_LE(previous, name) << "sorted by name";
        previous = name;
        ++count;
    }
    EXPECT_EQ(r, 259);
    EXPECT_GT(count, 3);
    EXPECT_EQ(enumFontValue(nullptr, &name, &data), 259);

    ASSERT_EQ(enumFontValue("Fonts", &name, &data), 0);
    EXPECT_EQ(name, first) << "a subkey restarts";
    // Passing null for all three closes the enumeration early. The next call would otherwise have
    // returned the second font.
    EXPECT_EQ(enumFontValue(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(enumFontValue(nullptr, &name, &data), 259) << "closed";
}

}  // namespace
