/*
 * Finds out whether Qt's coming X connection would succeed by opening a trial one with xcb and
 * closing it again. displayProblem first rules out platform lists and sessions that are not bound
 * to X, then picks the display name, connects, and turns an xcb error code into text through
 * xcbReason. An empty string means no objection.
 */
#include "platform/display_probe.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

namespace {

// Every entry of a "name[:options];name..." list is xcb.
bool onlyXcb(std::string_view list)
{
    // Stays false for a list with no names at all, such as ";", which then counts as not xcb-only;
    // "xcb:a;;xcb" skips the empty middle entry and gives true.
    bool any = false;
    while (!list.empty()) {
        const std::size_t end = list.find(';');
        std::string_view entry = list.substr(0, end);
        entry = entry.substr(0, entry.find(':'));
        if (!entry.empty()) {
            if (entry != "xcb")
                return false;
            any = true;
        }
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    }
    return any;
}

std::string xcbReason(int error, const std::string& name)
{
    switch (error) {
    case XCB_CONN_ERROR:
        return "could not connect to the X server of display " + name;
    case XCB_CONN_CLOSED_PARSE_ERR:
        return "bad display name " + name;
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return "display " + name + " has no such screen";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
        return "out of memory connecting to display " + name;
    default:
        return "the X server of display " + name + " refused the connection (xcb error " + std::to_string(error) +
               ")";
    }
}

}  // namespace

std::string displayProblem(const char* platforms, const char* display)
{
    if (platforms && *platforms) {
        if (!onlyXcb(platforms))
            return {};
    } else {
        const char* session = std::getenv("XDG_SESSION_TYPE");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if ((session && std::string_view(session) == "wayland") || (wayland && *wayland))
            return {};
    }
    const char* name = display && *display ? display : std::getenv("DISPLAY");
    if (!name || !*name)
        return "DISPLAY is not set";
    xcb_connection_t* connection = xcb_connect(name, nullptr);
    // xcb_connect returns an object even on failure, never null, so the error is read from it
    // first and it is disconnected in both cases.
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    return error == 0 ? std::string() : xcbReason(error, name);
}
