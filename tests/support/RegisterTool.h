#pragma once

#include "support/SqliteProbe.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QTest>

// The built admission-register, run as a user runs it: in a folder, with
// arguments, its two output streams kept apart.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// What a started run of the tool did, once it ends (killed if it hangs).
inline ToolRun finishedRun(QProcess& process)
{
    ToolRun run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("timed out");
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

inline ToolRun runRegisterTool(const QStringList& arguments, const QString& folder,
                               const QByteArray& input = {})
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(ADMISSION_REGISTER_BINARY), arguments);
    process.write(input);
    process.closeWriteChannel();
    return finishedRun(process);
}

// GB18030 bytes as text, through Qt's own converter rather than the program's.
inline QString fromGb18030(const QByteArray& bytes)
{
    QStringDecoder decoder("GB18030");
    return decoder.decode(bytes);
}

// Every record of a register as its five values, each decoded from GB18030
// and joined with '|', read with SQLite itself.
inline QStringList registerRows(const QString& path)
{
    QStringList rows;
    const SqliteProbe probe(path);
    for (const auto& row : probe.rows("SELECT f1, f2, f3, f4, f5 FROM records ORDER BY recno")) {
        QStringList values;
        for (const QByteArray& value : row)
            values << fromGb18030(value);
        rows << values.join(u'|');
    }
    return rows;
}
