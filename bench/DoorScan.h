#pragma once

#include <QByteArray>
#include <QList>

// One scan of the load test as a door process keeps it and bench_doors reads
// it back: one line of its scans file,
//   side tick candidate verdict offline late_ns took_ns first_ns second_ns third_ns
// side 0 the door, 1 the floor, 2 and 3 their scans before the clock started
// (untimed: DoorSchedule.h says why); verdict the door's number
// (venue/Verdict.h), for the floor 7 an insert, 4 one the unique key
// refused, 8 a failure; the times in ns from the moment the scan was due:
// late when it began, took when its verdict came; first, second, third: the
// door's liveArrival, admit (the server's and the copy into its file) and
// keepScan, the floor's INSERT and its write and fsync.
struct DoorScan {
    int door = 0;  // not in the line: the file's
    int side = 0;
    int tick = 0;
    long long candidate = 0;
    int verdict = 0;
    int offline = 0;
    long long lateNs = 0, tookNs = 0, firstNs = 0, secondNs = 0, thirdNs = 0;

    QByteArray line() const
    {
        QByteArray line;
        for (const long long value : {static_cast<long long>(side), static_cast<long long>(tick), candidate,
                                      static_cast<long long>(verdict), static_cast<long long>(offline), lateNs,
                                      tookNs, firstNs, secondNs, thirdNs})
            line += QByteArray::number(value) + ' ';
        line.back() = '\n';
        return line;
    }

    // False when `line` is not one line() made.
    bool read(const QByteArray& text)
    {
        const QList<QByteArray> fields = text.trimmed().split(' ');
        if (fields.size() != 10)
            return false;
        side = fields[0].toInt();
        tick = fields[1].toInt();
        candidate = fields[2].toLongLong();
        verdict = fields[3].toInt();
        offline = fields[4].toInt();
        lateNs = fields[5].toLongLong();
        tookNs = fields[6].toLongLong();
        firstNs = fields[7].toLongLong();
        secondNs = fields[8].toLongLong();
        thirdNs = fields[9].toLongLong();
        return true;
    }
};
