/*
 * Checks the services that the ui layer provides to the common code, and how font descriptions
 * become Qt fonts. Once installed, the desktop rectangle and the font factory are used through the
 * shared hook table, as the common code would use them. The font checks depend on the fonts
 * installed on the machine, since they look at the family Qt really picks. Help topics go to a
 * replaceable handler, or to the trace when none is set.
 */
#include <QApplication>
#include <QFontInfo>
#include <QScreen>
#include <gtest/gtest.h>

#include "common/hooks.h"
#include "tests/support/trace_capture.h"
#include "ui/help.h"
#include "ui/qt_font_factory.h"
#include "ui/ui_hooks.h"

namespace {

// The size is unsigned, so a negative height is passed by a cast: -13 goes in as 4294967283.
FontSpec fontOf(const char* face, uint32_t size, bool bold = false)
{
    FontSpec f;
    f.setFace(face);
    f.setSize(size);
    f.setBold(bold);
    return f;
}

TEST(UiHooks, DesktopRectIsThePrimaryScreen)
{
    ui::installUiHooks();
    ASSERT_TRUE(hooks().desktopRect);
    const DesktopRect r = hooks().desktopRect();
    // Qt 6.4's offscreen screen is 800 x 800.
    const QRect g = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(g, QRect(0, 0, 800, 800));
    EXPECT_EQ(r.left, g.left());
    EXPECT_EQ(r.top, g.top());
    // QRect::right() is the last pixel inside, 799 on this screen, while DesktopRect holds the
    // edge one past it, 800.
    EXPECT_EQ(r.right, g.right() + 1);
    EXPECT_EQ(r.bottom, g.bottom() + 1);
    EXPECT_TRUE(hooks().sendToWindow);
    ASSERT_NE(hooks().fontFactory, nullptr);
    FontSpec f = fontOf("Verdana", 15);
    ASSERT_NE(f.getFont(), nullptr);
    EXPECT_EQ(f.getFont()->font.pixelSize(), 15);
}

TEST(UiHooks, FontFromSpec)
{
    const QFont terminal = ui::fontFromSpec(fontOf("Terminal", 18, true));
    EXPECT_EQ(terminal.pixelSize(), 18);
    EXPECT_TRUE(terminal.bold());
    ASSERT_FALSE(terminal.families().isEmpty());
    EXPECT_EQ(terminal.families().first(), "Terminal");
    EXPECT_TRUE(QFontInfo(terminal).fixedPitch());

    struct Case {
        const char* face;
        const char* fallback;
    } cases[] = {
        {"MS SANS SERIF", "DejaVu Sans"}, {"ms sans serif", "DejaVu Sans"}, {"Arial", "DejaVu Sans"},
        {"Verdana", "DejaVu Sans"},       {"Tahoma", "DejaVu Sans"},        {"Fixedsys", "DejaVu Sans Mono"},
        {"Courier New", "DejaVu Sans Mono"},
    };
    for (const Case& c : cases) {
        const QFont font = ui::fontFromSpec(fontOf(c.face, 12));
        EXPECT_EQ(font.families(), QStringList({c.face, c.fallback})) << c.face;
        // families() only lists what was asked for; QFontInfo tells which font is in use. A
        // machine that has the first face installed would fail here.
        EXPECT_EQ(QFontInfo(font).family(), c.fallback) << c.face;
    }

    // A negative LOGFONT height is a pixel height too.
    EXPECT_EQ(ui::fontFromSpec(fontOf("Arial", static_cast<uint32_t>(-13))).pixelSize(), 13);

    const QFont app = QApplication::font();
    const QFont keep = ui::fontFromSpec(fontOf("Arial", 0));
    // A QFont is sized in either pixels or points and reports -1 for the other, so both are
    // compared.
    EXPECT_EQ(keep.pixelSize(), app.pixelSize());
    EXPECT_EQ(keep.pointSizeF(), app.pointSizeF());
    EXPECT_EQ(ui::fontFromSpec(fontOf("", 14)).family(), app.family());
}

TEST(UiHooks, HelpTopicGoesToTheHandler)
{
    std::vector<int> topics;
    ui::setHelpHandler([&](int topic) { topics.push_back(topic); });
    ui::showHelpTopic(7);
    EXPECT_EQ(topics, std::vector<int>{7});

    ui::setHelpHandler(nullptr);
    TraceCapture trace;
    ui::showHelpTopic(9);
    EXPECT_NE(trace.text().find("help topic 9: no handler\n"), std::string::npos);
    EXPECT_EQ(topics.size(), 1u);
}

}  // namespace
