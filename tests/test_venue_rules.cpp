// The venue's rules in-process: each case a row of a table, no program spawned.
#include "venue/ExamTimes.h"
#include "venue/MaskedId.h"

#include <QTest>

class VenueRulesTest : public QObject {
    Q_OBJECT

private slots:
    void masksTheBirthDate_data()
    {
        QTest::addColumn<QString>("idNumber");
        QTest::addColumn<QString>("shown");
        QTest::newRow("18 characters") << u"310115198001015726"_qs << u"310115********5726"_qs;
        QTest::newRow("check character X") << u"11010519491231002X"_qs << u"110105********002X"_qs;
        QTest::newRow("15 characters") << u"310115800101572"_qs << u"310115******572"_qs;
        QTest::newRow("other: all but the last four") << u"A1234567"_qs << u"****4567"_qs;
        QTest::newRow("four or fewer: as it is") << u"1234"_qs << u"1234"_qs;
        QTest::newRow("empty") << QString() << QString();
    }
    void masksTheBirthDate()
    {
        QFETCH(QString, idNumber);
        QFETCH(QString, shown);
        QCOMPARE(maskedIdNumber(idNumber), shown);
    }

    void gathersEachExamTimeOnceInOrder()
    {
        examtimes::Collector times;
        for (const QString& time : {u"20260105 14:00-16:00"_qs, QString(), u"20260105 09:00-11:00"_qs,
                                    u"20260105 14:00-16:00"_qs})
            times.add(time);
        QCOMPARE(times.sorted(), (QStringList{u"20260105 09:00-11:00"_qs, u"20260105 14:00-16:00"_qs}));
        QCOMPARE(examtimes::Collector().sorted(), QStringList());
    }

    void summarisesWhatAPageHasNoRoomFor_data()
    {
        QTest::addColumn<int>("times");
        QTest::addColumn<int>("listedAtMost");
        QTest::addColumn<int>("listedWhenCut");
        QTest::addColumn<int>("listed");
        QTest::newRow("none") << 0 << 6 << 6 << 0;
        QTest::newRow("as many as fit") << 6 << 6 << 6 << 6;
        QTest::newRow("one more than fit") << 7 << 6 << 6 << 6;
        // A door list's count takes a line of its own.
        QTest::newRow("a line each") << 4 << 4 << 3 << 4;
        QTest::newRow("the count on the last line") << 5 << 4 << 3 << 3;
    }
    void summarisesWhatAPageHasNoRoomFor()
    {
        QFETCH(int, times);
        QFETCH(int, listedAtMost);
        QFETCH(int, listedWhenCut);
        QFETCH(int, listed);
        QStringList all;
        for (int i = 0; i < times; ++i)
            all << QStringLiteral("2026010%1 09:00-11:00").arg(i);
        const examtimes::Summary summary = examtimes::summarise(all, listedAtMost, listedWhenCut);
        QCOMPARE(summary.total, times);
        QCOMPARE(summary.listed, all.mid(0, listed));
        QCOMPARE(summary.cut(), listed < times);
    }
};

QTEST_GUILESS_MAIN(VenueRulesTest)
#include "test_venue_rules.moc"
