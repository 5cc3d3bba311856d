/*
 * Checks how sets of six styles are read from and written to text, and how a FontSpec makes, keeps
 * and frees its platform font. A font is created on the first getFont() through the factory in
 * hooks(), kept while the fields stay the same, and given back when one changes or the FontSpec
 * dies. The tests put a counting factory into that shared hook and judge the caching by its
 * counters. A factory has to outlive the fonts it made, so it is declared before the objects that
 * use it.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/font_spec.h"
#include "common/hooks.h"
#include "common/styles.h"
#include "tests/support/font_factory_counter.h"

namespace {

// Six records, each closed by a semicolon: two hex numbers, bold, italic, size and face. The size
// is hex as well, so 12 means 18. This must stay above kDefaultTail, which is cut from it during
// static initialization.
const std::string kDefaults =
    "800000:ffff:0:0:12:Terminal;800000:ffff00:0:0:12:Terminal;808000:808080:0:0:12:Terminal;"
    "800000:c0c0c0:0:0:12:Terminal;c0c0c0:0:0:0:12:Terminal;ff00:0:0:0:12:Terminal;";
// The defaults after the first style.
const std::string kDefaultTail = kDefaults.substr(kDefaults.find(';') + 1);

// A counting factory installed for one scope.
struct ScopedFontFactory : CountingFontFactory {
    ScopedFontFactory() { hooks().fontFactory = this; }
    // The hook becomes null, not whatever was installed earlier, so these scopes are not meant to
    // be nested.
    ~ScopedFontFactory() override { hooks().fontFactory = nullptr; }
};

} // namespace

TEST(Styles, DefaultTextIsByteExactAndRoundTrips)
{
    EXPECT_EQ(getMainStyles().toString(), kDefaults);
    EXPECT_EQ(getAddStyles().toString(), kDefaults);
    EXPECT_EQ(getMainStyles().getName(), "mainStyles");
    EXPECT_EQ(getAddStyles().getName(), "addStyles");

    // Already in the form toString() writes: lower-case hex, flags of 0 or 1, and faces within the
    // length limit. Only such text comes back byte for byte.
    const std::string custom =
        "1:2:1:0:a:Arial;ffffffff:0:0:1:ff:Courier New;0:1:0:0:0:X;"
        "3:4:1:1:8:Шрифт;c0c0c0:0:0:0:12:Terminal;ff00:ff:0:0:14:Mono;";
    CStyles styles("s");
    styles.fromString(custom);
    EXPECT_EQ(styles.toString(), custom);
    resetStyles(styles);
    EXPECT_EQ(styles.toString(), kDefaults);

    // Both shared sets are changed first, so the reset has to restore each of them. It also leaves
    // the defaults in place for later tests.
    getMainStyles().fromString(custom);
    getAddStyles().fromString(custom);
    resetAllStyles();
    EXPECT_EQ(getMainStyles().toString(), kDefaults);
    EXPECT_EQ(getAddStyles().toString(), kDefaults);
}

// Reading changes only the styles and fields present in the text; the rest keep their values.
// Empty pieces are skipped rather than counted, so in "1::2" the 2 is the second field. Numbers
// stop at the first bad character and keep their low 32 bits: 123456789 becomes 23456789.
TEST(Styles, ReadingsOfStoredText)
{
    const std::string face40(40, 'f');
    const std::string face30a(30, 'a');
    std::string seven;
    for (int i = 0; i < 7; ++i)
        seven += "1:2:0:0:" + std::to_string(i + 1) + ":X;";
    // The last "1:2" starts the seventh record, so cutting there leaves the six that can be
    // stored.
    std::string sixOfSeven = seven.substr(0, seven.rfind("1:2"));

    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    } cases[] = {
        {"empty text changes nothing", "", kDefaults},
        {"one style changes only the first", "1:2:1:1:a:Arial;", "1:2:1:1:a:Arial;" + kDefaultTail},
        {"missing separator at the end", "1:2:1:1:a:Arial", "1:2:1:1:a:Arial;" + kDefaultTail},
        {"two fields keep the rest", "abc:def;", "abc:def:0:0:12:Terminal;" + kDefaultTail},
        {"a seventh style is ignored", seven, sixOfSeven},
        {"empty pieces are skipped", ";;1::2;;", "1:2:0:0:12:Terminal;" + kDefaultTail},
        {"non-numbers read as 0", "zz:q:x:y:w:Face;", "0:0:0:0:0:Face;" + kDefaultTail},
        {"hex stops at a non-hex character", "12g:7z:0:0:10:F;", "12:7:0:0:10:F;" + kDefaultTail},
        {"low 32 bits kept", "1ffffffff:123456789:0:0:c:F;", "ffffffff:23456789:0:0:c:F;" + kDefaultTail},
        {"upper-case hex, bold and italic non-zero", "FF00:ABC:2:ff:C:T;", "ff00:abc:1:1:c:T;" + kDefaultTail},
        {"extra fields are ignored", "1:2:0:0:3:F:junk:more;", "1:2:0:0:3:F;" + kDefaultTail},
        {"a 40-byte face keeps 31", "1:2:0:0:3:" + face40 + ";",
         "1:2:0:0:3:" + face40.substr(0, 31) + ";" + kDefaultTail},
        {"a face is cut before a split character", "1:2:0:0:3:" + face30a + "Я;",
         "1:2:0:0:3:" + face30a + ";" + kDefaultTail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new set starts from the defaults, which is why most expected texts are one changed
        // record followed by kDefaultTail.
        CStyles styles("s");
        styles.fromString(c.text);
        EXPECT_EQ(styles.toString(), c.expected);
    }
}

// Reading text must not drop fonts whose fields come out unchanged, so the same pointer is
// returned and the factory is not asked again.
TEST(Styles, ReadingTheSameTextKeepsTheFonts)
{
    ScopedFontFactory factory;
    CStyles styles("s");
    PlatformFont* first = styles.style(STYLE_DATA).font.getFont();
    ASSERT_NE(first, nullptr);
    styles.fromString(kDefaults);
    EXPECT_EQ(styles.style(STYLE_DATA).font.getFont(), first);
    EXPECT_EQ(factory.created, 1);

    // Only the size of the first style differs, 0x14 instead of 0x12. Its font is freed during the
    // read, before anyone asks for a new one.
    styles.fromString("1:2:0:0:14:Terminal;");
    EXPECT_EQ(factory.destroyed, 1);
    styles.style(STYLE_DATA).font.getFont();
    // An assertion, because the lines below use the last request.
    ASSERT_EQ(factory.created, 2);
    EXPECT_EQ(factory.requests.back().size, 0x14u);
    EXPECT_EQ(factory.requests.back().face, "Terminal");
}

TEST(FontSpec, StartsEmptyAndHasNoFontWithoutFactory)
{
    FontSpec fontSpec;
    EXPECT_EQ(fontSpec.getFace(), nullptr);
    EXPECT_FALSE(fontSpec.isBold());
    EXPECT_FALSE(fontSpec.isItalic());
    EXPECT_EQ(fontSpec.getSize(), 0u);
    fontSpec.setSize(12);
    // With no factory installed, getFont() returns null even though a size is set.
    EXPECT_EQ(fontSpec.getFont(), nullptr);
}

// For each field, "same" writes the value the FontSpec already holds and "other" writes a
// different one. The first must keep the font, the second must free it.
TEST(FontSpec, SettersDropTheFontOnlyOnChange)
{
    ScopedFontFactory factory;
    struct Case {
        const char* what;
        void (*same)(FontSpec&);
        void (*other)(FontSpec&);
    } cases[] = {
        {"size", [](FontSpec& f) { f.setSize(12); }, [](FontSpec& f) { f.setSize(14); }},
        {"face", [](FontSpec& f) { f.setFace("Arial"); }, [](FontSpec& f) { f.setFace("Mono"); }},
        {"bold", [](FontSpec& f) { f.setBold(true); }, [](FontSpec& f) { f.setBold(false); }},
        {"italic", [](FontSpec& f) { f.setItalic(false); }, [](FontSpec& f) { f.setItalic(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FontSpec fontSpec;
        fontSpec.setFace("Arial");
        fontSpec.setBold(true);
        fontSpec.setSize(12);
        // The counter runs on across the cases, so each case compares against its own starting
        // value.
        int created = factory.created;
        PlatformFont* font = fontSpec.getFont();
        ASSERT_NE(font, nullptr);

        c.same(fontSpec);
        EXPECT_EQ(fontSpec.getFont(), font);
        EXPECT_EQ(factory.created, created + 1);

        c.other(fontSpec);
        // The setter itself frees the old font; the new one is made only by the next getFont().
        EXPECT_EQ(factory.live(), 0);
        fontSpec.getFont();
        EXPECT_EQ(factory.created, created + 2);
    }
    EXPECT_EQ(factory.live(), 0);
}

// No request reaches the factory until getFont(), which passes on the fields as they are then.
// Bold was never set and arrives as false.
TEST(FontSpec, FontIsMadeFromTheFields)
{
    ScopedFontFactory factory;
    FontSpec fontSpec;
    fontSpec.setFace("Courier New");
    fontSpec.setItalic(true);
    fontSpec.setSize(16);
    fontSpec.getFont();
    ASSERT_EQ(factory.requests.size(), 1u);
    EXPECT_EQ(factory.requests[0].face, "Courier New");
    EXPECT_FALSE(factory.requests[0].bold);
    EXPECT_TRUE(factory.requests[0].italic);
    EXPECT_EQ(factory.requests[0].size, 16u);
}

// A font belongs to exactly one FontSpec. Copying transfers the fields but not the font, since a
// shared one would be freed twice.
TEST(FontSpec, CopiesNeverShareAFont)
{
    ScopedFontFactory factory;
    {
        FontSpec a;
        a.setFace("Arial");
        a.setSize(12);
        PlatformFont* fa = a.getFont();

        FontSpec b(a);
        EXPECT_EQ(factory.created, 1);  // the copy starts without a font
        EXPECT_STREQ(b.getFace(), "Arial");
        EXPECT_EQ(b.getSize(), 12u);
        PlatformFont* fb = b.getFont();
        EXPECT_NE(fb, fa);

        FontSpec c;
        c.setSize(30);
        c.getFont();
        // The size goes from 30 to 12, so the assignment counts as a change.
        c = a;  // different values: c's own font goes
        EXPECT_EQ(factory.destroyed, 1);
        EXPECT_EQ(c.getSize(), 12u);
        EXPECT_NE(c.getFont(), fa);

        b = a;  // same values: b keeps its own font
        EXPECT_EQ(b.getFont(), fb);
        // Self-assignment through a reference falls under the same rule as equal values: the font
        // must survive it.
        const FontSpec& self = b;
        b = self;
        EXPECT_EQ(b.getFont(), fb);
    }
    EXPECT_EQ(factory.live(), 0);  // each fontSpec freed its own font once
}

// A FontSpec remembers which factory made its font. After the hook is switched, the old font still
// returns to the first factory, and only the next getFont() uses the new one.
TEST(FontSpec, FontGoesBackToTheFactoryThatMadeIt)
{
    ScopedFontFactory factory;
    CountingFontFactory other;
    FontSpec fontSpec;
    fontSpec.setSize(10);
    fontSpec.getFont();
    hooks().fontFactory = &other;
    fontSpec.setSize(11);
    EXPECT_EQ(factory.destroyed, 1);
    EXPECT_EQ(other.destroyed, 0);
    fontSpec.getFont();
    EXPECT_EQ(other.created, 1);
    fontSpec.setSize(12);
    EXPECT_EQ(other.destroyed, 1);
}

// The limit counts bytes, and a UTF-8 character that would cross it is dropped whole. With 30
// letters a 2-byte character would end at 32, so 30 bytes stay; with 29 it ends at 31 and is kept.
TEST(FontSpec, FaceKeepsAtMost31Bytes)
{
    struct Case {
        std::string face;
        std::string kept;
    } cases[] = {
        {std::string(40, 'x'), std::string(31, 'x')},
        {std::string(31, 'x'), std::string(31, 'x')},
        {std::string(30, 'x') + "Ж", std::string(30, 'x')},      // 2-byte character at 30-31
        {std::string(29, 'x') + "Ж", std::string(29, 'x') + "Ж"},  // ends exactly at 31
        {std::string(28, 'x') + "€", std::string(28, 'x') + "€"},  // 3-byte, ends at 31
        {std::string(29, 'x') + "€", std::string(29, 'x')},
        {std::string(40, '\xC0'), std::string(31, '\xC0')},  // not UTF-8: a plain cut
    };
    for (const Case& c : cases) {
        FontSpec fontSpec;
        fontSpec.setFace(c.face);
        ASSERT_NE(fontSpec.getFace(), nullptr);
        EXPECT_EQ(std::string(fontSpec.getFace()), c.kept) << c.face.size();
    }
    FontSpec fontSpec;
    fontSpec.setFace("Arial");
    // A null face removes the stored one, and getFace() returns null again instead of an empty
    // string.
    fontSpec.setFace(nullptr);
    EXPECT_EQ(fontSpec.getFace(), nullptr);
}
