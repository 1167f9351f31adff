#include "platform/FileSystem.h"
#include "platform/TextCodec.h"
#include "register/CandidateRegister.h"
#include "register/RecordStore.h"
#include "support/WorkFolder.h"

#include <QTest>

// Register files that once broke the program (kept by the fuzzers), each put
// in place of the register and used as the window would use it.
class DamagedRegistersTest : public QObject {
    Q_OBJECT
private slots:
    void aDamagedRegisterIsReadSafelyAndLeftAlone_data()
    {
        QTest::addColumn<QString>("source");
        const QDir kept(QStringLiteral(ADMISSION_TICKET_SOURCE_DIR "/fuzz/crashes/fuzz_register"));
        const QStringList files = kept.entryList(QDir::Files);
        QVERIFY(!files.isEmpty());
        for (const QString& name : files)
            QTest::newRow(qPrintable(name)) << kept.filePath(name);
    }
    void aDamagedRegisterIsReadSafelyAndLeftAlone()
    {
        QFETCH(QString, source);
        WorkFolder folder;
        const QString file = folder.file(kRegisterFile);
        QVERIFY(QFile::copy(source, file));
        const QByteArray before = fileDigest(file);
        const qint64 size = QFileInfo(file).size();

        RecordStore store;
        const FileSystem fileSystem;
        CandidateRegister candidates(store, fileSystem);
        QVERIFY(!candidates.openOrCreate());
        // A lookup, and a search whose condition reads every field: each ends,
        // having shown no more records than the file could hold.
        const char* const fields[] = {CandidateRegister::kName, CandidateRegister::kIdNumber,
                                      CandidateRegister::kAdmissionNumber,
                                      CandidateRegister::kExamTime, CandidateRegister::kRemarks};
        for (const char* named : {CandidateRegister::kIdNumber, ""}) {
            qint64 shown = 0;
            store.goTo(1);
            store.search(
                [&] {
                    ++shown;
                    for (const char* field : fields)
                        store.readField(field);
                    return shown > size;
                },
                named);
            QVERIFY2(shown <= size, qPrintable(QStringLiteral("%1 records shown").arg(shown)));
            for (const char* field : fields)
                store.readField(field);
        }
        candidates.close();
        QCOMPARE(fileDigest(file), before);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{kRegisterFile});
    }
};

QTEST_GUILESS_MAIN(DamagedRegistersTest)
#include "test_damaged_registers.moc"
