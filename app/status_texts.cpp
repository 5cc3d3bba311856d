/*
 * Formats the strings shown in the status-bar panes, the log lines and the window title. The
 * functions keep no state of their own and work from their arguments, passing fixed phrases
 * through translate.
 */
#include "app/status_texts.h"

#include <cstdio>

#include "common/lang.h"

std::string messagePaneText(const std::string& text, bool russian)
{
    // Searching backwards from position 0 tests the prefix only. Cutting four characters keeps the
    // rest, so "Page 3" becomes "Страница 3".
    if (text.rfind("Page", 0) == 0)
        return russian ? "Страница" + text.substr(4) : text;
    return translate(text);
}

std::string counterPaneText(int count)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%3d", count);
    return buf;
}

std::string linkPaneText(const LinkPaneInput& link)
{
    std::string status;
    if (link.banner.empty()) {
        status = translate("Not connected");
    } else {
        char buf[160];
        std::snprintf(buf, sizeof buf, " %s sn: %u", link.banner.c_str(), link.serial);
        status = buf;
    }
    // USB links ignore linkState. On a COM port, states 1 and 2 replace the banner text prepared
    // above, and an unknown state leaves the pane empty.
    if (!link.isCom)
        return status;
    switch (link.linkState) {
    case 0:
        return status;
    case 1:
        return translate("No cable");
    case 2:
        return translate("No prog");
    default:
        return {};
    }
}

std::string baudPaneText(bool isCom, int baud)
{
    if (!isCom)
        return {};
    return " " + std::to_string(baud) + " ";
}

std::string logLineText(const std::tm& localTime, double seconds, const std::string& text, bool failed,
                        const std::string* extra)
{
    char when[64];
    std::strftime(when, sizeof when, "%d.%m.%Y, %H:%M:%S", &localTime);
    std::string message = translate(text);
    // extra is appended after translation, so it appears exactly as given.
    if (extra)
        message += " " + *extra;
    char secs[48];
    std::snprintf(secs, sizeof secs, "%1.2f", seconds);
    return std::string(when) + " [" + secs + "]   " + message + "  : " + (failed ? "err" : "ok");
}

std::string frameTitle(const std::string& docTitle, unsigned formatCode)
{
    std::string title = docTitle;
    // Codes other than 0 and 1 add no tag. "a" with code 1 starts as "a [hex]", while an empty
    // title gives "[hex]" without a leading space.
    if (formatCode == 0 || formatCode == 1) {
        if (!title.empty())
            title += ' ';
        title += formatCode == 0 ? "[bin]" : "[hex]";
    }
    if (!title.empty())
        title += " - ";
    return title + "Tavik Quillon";
}
