#include "lookup/CandidateLookup.h"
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
        const qint64 size = QFileInfo(file).size();
        // A file whose header asks for WAL mode gets the -wal and -shm SQLite
        // needs to read it; nothing else may appear.
        QFile header(file);
        QVERIFY(header.open(QIODevice::ReadOnly));
        const QByteArray head = header.read(20);
        QStringList mayChange;
        if (head.size() == 20 && head[19] == 2)
            mayChange << kRegisterFile + QStringLiteral("-wal") << kRegisterFile + QStringLiteral("-shm");
        const QStringList before = folderSnapshot(folder.path(), mayChange);

        RecordStore store;
        const FileSystem fileSystem;
        CandidateRegister candidates(store, fileSystem);
        QVERIFY(!candidates.openOrCreate());
        // A lookup, and a search whose condition reads every field: each ends,
        // having shown no more records than the file could hold.
        const auto readEveryField = [&store] {
            for (int field = 0; field < kCandidateFieldCount; ++field)
                store.readField(fieldName(static_cast<CandidateField>(field)));
        };
        const Text& idNumber = fieldName(CandidateField::IdNumber);
        qint64 shown = 0;
        store.goTo(1);
        store.search([&] {
            ++shown;
            readEveryField();
            return shown > size;
        });
        QVERIFY2(shown <= size, qPrintable(QStringLiteral("%1 records shown").arg(shown)));
        readEveryField();
        // Looked up by the first record's own ID, so that the lookup finds something
        // whenever the file shows a record at all.
        const std::optional<std::vector<Text>> first = store.record(1);
        const Text wanted =
            first && first->size() > 1 ? (*first)[1] : Text::fromBytes("110105199405164657");
        store.goTo(1);
        store.searchEqual(idNumber, wanted);
        readEveryField();
        qint64 found = 0;
        for (auto at = store.firstRecordWhere(idNumber, wanted); at && found <= size;
             at = store.firstRecordWhere(idNumber, wanted, *at + 1))
            ++found;
        QVERIFY2(found <= size, qPrintable(QStringLiteral("%1 records found").arg(found)));
        QVERIFY(store.recordCount() <= size);
        for (long long number = 0; number <= store.recordCount() + 1; ++number)
            store.record(number);
        // The search button's own lookup: a candidate it finds carries the ID
        // asked for, even where the file is damaged around it.
        const Text seedId = Text::fromBytes("110105199405164657");
        for (const Text& id : {wanted, seedId})
            if (const auto candidate = findCandidate(store, id))
                QVERIFY(candidate->values[static_cast<size_t>(CandidateField::IdNumber)] == id);
        candidates.close();
        QCOMPARE(folderSnapshot(folder.path(), mayChange), before);
    }
};

QTEST_GUILESS_MAIN(DamagedRegistersTest)
#include "test_damaged_registers.moc"
