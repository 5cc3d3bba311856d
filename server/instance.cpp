/*
 * Starts and stops child processes for the gang server, blocking the caller while it waits. The
 * quoting functions serve only the trace line here; the process gets its arguments as a list.
 */
#include "server/instance.h"

#include <QProcessEnvironment>
#include <QRegularExpression>

#include "server/server_trace.h"

QString shellQuote(const QString& word)
{
    // The + needs at least one character, so an empty word is quoted and shows up as ''.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    // A single quote cannot stand inside single quotes, so the text is closed, an escaped quote
    // added and the text reopened: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString shellCommandLine(const QString& program, const QStringList& args)
{
    QString line = shellQuote(program);
    for (const QString& arg : args)
        line += QLatin1Char(' ') + shellQuote(arg);
    return line;
}

bool startInstance(QProcess& process, const QString& program, const QStringList& args,
                   const QString& workDir)
{
    process.setProgram(program);
    process.setArguments(args);
    process.setWorkingDirectory(workDir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    // Nobody reads the child's output: a full pipe must never block it.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());

    serverTrace().printf("cmd=%s\n", shellCommandLine(program, args).toUtf8().constData());
    process.start();
    // Waits up to 30 seconds, so a false return can also mean that the start took too long.
    if (process.waitForStarted(30000))
        return true;
    serverTrace().printf("start error: %s\n", process.errorString().toUtf8().constData());
    return false;
}

void stopInstance(QProcess& process, int graceMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (process.waitForFinished(graceMs))
        return;
    process.kill();
    // The wait after kill collects the ended child, but gives up after 10 seconds.
    process.waitForFinished(10000);
}
