#pragma once
// zel instances: started through QProcess with an argument list (never a
// shell string), stopped with terminate, then kill after a grace period.

#include <QProcess>
#include <QString>
#include <QStringList>

// Starts program with args in workDir, with stdin, stdout and stderr on the
// null device and the inherited environment plus QT_QPA_PLATFORM=offscreen.
// Traces "cmd=..." first; false (and traced) when the program did not start.
bool startInstance(QProcess& process, const QString& program, const QStringList& args,
                   const QString& workDir);

// terminate(), kill() after graceMs, and reap the child.
void stopInstance(QProcess& process, int graceMs);

// A word as a POSIX shell would need it written: unchanged when it is plain,
// else in single quotes.
QString shellQuote(const QString& word);
// The program and its arguments, each shell-quoted, separated by blanks.
QString shellCommandLine(const QString& program, const QStringList& args);
