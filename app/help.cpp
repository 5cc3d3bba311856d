/*
 * Maps command ids to numbered help pages and opens a page in the desktop's default handler, after
 * testing that its file exists under the program directory.
 */
#include "app/help.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "app/app_state.h"
#include "common/trace_log.h"

int helpTopicForCommand(int id)
{
    switch (id) {
    case 32773: case 32774: case 32775: case 32776: case 32777: case 32778: case 32780: case 32781:
    case 32783: case 32786: case 32811: case 32812: case 32817: case 32820: case 32911: case 32916:
        return 4;
    case 32795: case 32827: case 32828:
        return 6;
    case 32798:
        return 38;
    case 32813: case 32814: case 32815: case 32816: case 57601: case 57603: case 57604: case 57606:
    case 57607: case 57609: case 57665:
        return 1;
    case 32829: case 32887: case 59392: case 59393:
        return 3;
    case 32838: case 32839: case 32840:
        return 2;
    case 32875:
        return 46;
    case 57670:
        return 44;
    default:
        return 0;
    }
}

std::string helpTopicPath(const std::string& programDir, int topic)
{
    // No separator is added, so programDir must end in one: "/opt/zel/" and topic 4 give
    // "/opt/zel/help/4.html".
    return programDir + "help/" + std::to_string(topic) + ".html";
}

bool showHelpTopic(int topic)
{
    const std::string path = helpTopicPath(g_programDir, topic);
    // Topic 0 gets no special treatment; it is looked up as help/0.html like the others.
    if (!QFileInfo(QString::fromStdString(path)).isFile()) {
        g_traceLog.printf("help topic %d: no page %s\n", topic, path.c_str());
        return false;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}
