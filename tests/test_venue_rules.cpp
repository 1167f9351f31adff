// The venue's rules in-process: each case a row of a table, no program spawned.
#include "lookup/CandidateLookup.h"
#include "platform/TextCodec.h"
#include "register/CandidateRegister.h"
#include "support/SqliteProbe.h"
#include "support/WorkFolder.h"
#include "venue/ExamTimes.h"
#include "venue/ImportSheet.h"
#include "venue/MaskedId.h"

#include <QTest>

namespace {

// A day fixed by the test, not the machine's.
class FixedDay final : public Clock {
public:
    explicit FixedDay(CalendarDate day) : day_(day) {}
    CalendarDate today() const override { return day_; }

private:
    CalendarDate day_;
};

// Record by record: two candidates share HPJX-01-01, the last has no admission number.
struct Sitting {
    const char16_t* name;
    const char* id;
    const char* admissionNumber;
};
constexpr Sitting kSittings[] = {
    {u"张伟", "110105199405164657", "HPJX-01-01"},
    {u"王芳", "310115198104115726", "HPJX-01-02"},
    {u"李娜", "11010519491231002X", "HPJX-01-01"},
    {u"苏晴", "440524188001010014", ""},
};

// The register as an import makes it: indexed.
QString importedRegister(const QString& folder)
{
    QString sheet = QStringLiteral(u"姓名,身份证号码,准考证号\n");
    for (const Sitting& sitting : kSittings)
        sheet += QStringLiteral("%1,%2,%3\n")
                     .arg(QString::fromUtf16(sitting.name), QLatin1String(sitting.id),
                          QLatin1String(sitting.admissionNumber));
    const QString sheetPath = QDir(folder).filePath(QStringLiteral("sheet.csv"));
    writeFile(sheetPath, sheet.toUtf8());
    ImportRequest request;
    request.sheetPath = sheetPath;
    request.registerPath = QDir(folder).filePath(QStringLiteral("imported.edb"));
    if (!importSheet(request, {}, FixedDay({2026, 6, 1})).written)
        return {};
    return request.registerPath;
}

// A register of the same records from before admission numbers were indexed.
QString unindexedRegister(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("old.edb"));
    RecordStore store;
    if (!store.create(textcodec::toText(path), CandidateRegister::layout()) ||
        !store.open(textcodec::toText(path), RecordStore::Access::ReadWrite))
        return {};
    for (const Sitting& sitting : kSittings)
        if (!store.append({textcodec::toText(QString::fromUtf16(sitting.name)), Text::fromBytes(sitting.id),
                           Text::fromBytes(sitting.admissionNumber), Text(), Text()}))
            return {};
    return store.close() ? path : QString();
}

bool hasAdmissionNumberIndex(const QString& path)
{
    const SqliteProbe probe(path);
    return probe.value("SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND sql LIKE '%(f3)%'") == "1";
}

}  // namespace

Q_DECLARE_METATYPE(AdmissionNumberMatch::Found)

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

    void findsByAdmissionNumber_data()
    {
        QTest::addColumn<bool>("indexed");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<AdmissionNumberMatch::Found>("found");
        QTest::addColumn<QList<long long>>("records");
        using Found = AdmissionNumberMatch::Found;
        for (const bool indexed : {true, false}) {
            const auto row = [indexed](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(
                           QLatin1String(name), indexed ? QStringLiteral("indexed") : QStringLiteral("scanned"))))
                       << indexed;
            };
            row("one") << u"HPJX-01-02"_qs << Found::One << QList<long long>{2};
            row("several, in record order") << u"HPJX-01-01"_qs << Found::Several << QList<long long>{1, 3};
            row("blanks around it") << u"\u3000HPJX-01-02 \t"_qs << Found::One << QList<long long>{2};
            row("none") << u"HPJX-01-03"_qs << Found::None << QList<long long>{};
            row("a part of one is none") << u"HPJX-01-0"_qs << Found::None << QList<long long>{};
            row("another case is none") << u"hpjx-01-02"_qs << Found::None << QList<long long>{};
            row("empty finds no one without a number") << QString() << Found::None << QList<long long>{};
        }
    }
    void findsByAdmissionNumber()
    {
        QFETCH(bool, indexed);
        QFETCH(QString, typed);
        QFETCH(AdmissionNumberMatch::Found, found);
        QFETCH(QList<long long>, records);
        WorkFolder folder;
        const QString path = indexed ? importedRegister(folder.path()) : unindexedRegister(folder.path());
        QVERIFY(!path.isEmpty());
        QCOMPARE(hasAdmissionNumberIndex(path), indexed);
        RecordStore store;
        QVERIFY(store.open(textcodec::toText(path)));
        const AdmissionNumberMatch match = findByAdmissionNumber(store, textcodec::toText(typed));
        QCOMPARE(match.found, found);
        QList<long long> matched;
        for (const FoundCandidate& candidate : match.candidates) {
            matched << candidate.record;
            const Sitting& sitting = kSittings[candidate.record - 1];
            QCOMPARE(candidate.values[static_cast<size_t>(CandidateField::IdNumber)], Text::fromBytes(sitting.id));
        }
        QCOMPARE(matched, records);
    }
};

QTEST_GUILESS_MAIN(VenueRulesTest)
#include "test_venue_rules.moc"
