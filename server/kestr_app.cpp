/*
 * Brings the server up in order: trace log, script table, then the dialog. The dialog is shown and
 * run only after its start succeeds; a failed table read or start gives exit code 1.
 */
#include "server/kestr_app.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

#include "server/kestr_dlg.h"
#include "server/script_table.h"
#include "server/server_trace.h"

namespace {

QString getProgramDir()
{
    static const QString dir = QCoreApplication::applicationDirPath();
    return dir;
}

} // namespace

int runKestrServer()
{
    openServerTrace(".");

    ScriptTable scripts;
    const QString iniPath = getProgramDir() + QStringLiteral("/kestrServ.ini");
    int rc = readScriptTable(iniPath.toStdString(), scripts);
    // A return of -2 is let through, and the server goes on with the table as it stands.
    if (rc < 0 && rc != -2) {
        serverTrace().printf("kestrServer.ini - error\n");
        return 1;
    }

    CKestrServerDlg dlg(getProgramDir(), std::move(scripts));
    std::string error;
    if (!dlg.start(&error)) {
        std::fprintf(stderr, "kestrServer: %s\n", error.c_str());
        return 1;
    }
    dlg.show();
    dlg.exec();
    return 0;
}
