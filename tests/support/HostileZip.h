#pragma once

#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTest>

// Debian's own Python, which has Debian's python3-openpyxl, whatever else is
// on PATH.
inline QString debianPython()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                  : QStringLiteral("python3");
}

// support/hostile_zip.py with the arguments: zips no honest program writes.
inline void runHostileZip(const QStringList& arguments)
{
    QCOMPARE(QProcess::execute(debianPython(), QStringList{QStringLiteral(HOSTILE_ZIP_SCRIPT)} + arguments), 0);
}
