/*
 * Runs displayProblem() over a table of Qt platform choices, display variables and -display
 * arguments. It expects a message where an X display is certain to be needed and cannot be used,
 * and an empty string where the choice is left to Qt.
 */
#include "platform/display_probe.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

TEST(DisplayProbe, ProbesOnlyWhatQtOpensAsAnXDisplay)
{
    // An explicit xcb is checked even in a Wayland session, but "wayland;xcb" is not, as another
    // platform is listed. The -display argument wins over $DISPLAY: with ":" and "bad" the message
    // names "bad". Empty strings count as unset.
    struct Case {
        const char* platforms;
        const char* display;  // $DISPLAY
        const char* session;  // $XDG_SESSION_TYPE
        const char* wayland;  // $WAYLAND_DISPLAY
        const char* argument;  // -display
        const char* problem;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, nullptr, "DISPLAY is not set"},
        {"", "", "x11", nullptr, nullptr, "DISPLAY is not set"},
        {"xcb", nullptr, nullptr, nullptr, nullptr, "DISPLAY is not set"},
        {"xcb:nograb;xcb", nullptr, "wayland", nullptr, nullptr, "DISPLAY is not set"},
        {"xcb", ":", nullptr, nullptr, nullptr, "bad display name :"},
        {"xcb", nullptr, nullptr, nullptr, "no-colon", "bad display name no-colon"},
        {"xcb", ":", nullptr, nullptr, "bad", "bad display name bad"},
        // Not an X display, or perhaps not: Qt decides.
        {"offscreen", nullptr, nullptr, nullptr, nullptr, ""},
        {"wayland;xcb", nullptr, nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, "wayland", nullptr, nullptr, ""},
        {nullptr, nullptr, nullptr, "wayland-0", nullptr, ""},
    };
    for (const Case& c : cases) {
        // All three variables are set for each row, so the desktop the tests run on does not
        // affect the result.
        ScopedEnv display("DISPLAY", c.display);
        ScopedEnv session("XDG_SESSION_TYPE", c.session);
        ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
        EXPECT_EQ(displayProblem(c.platforms, c.argument), c.problem)
            << (c.platforms ? c.platforms : "unset") << " DISPLAY=" << (c.display ? c.display : "unset");
    }
}

}  // namespace
