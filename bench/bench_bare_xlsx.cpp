// The floor of the XLSX import figure: the least a reading of the sheet
// needs, on libzip and QXmlStreamReader alone, with no checks at all. The
// shared strings are read into a table, then the sheet's cells are streamed
// into rows of texts, each shared string looked up; nothing is written.
//
//   bench_bare_xlsx BOOK.xlsx     prints rows=N cells=N
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QXmlStreamReader>

#include <zip.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct ZipClose {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryClose {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

// Feeds one archive member to the reader as it is inflated, a chunk at a time.
class MemberStream {
public:
    MemberStream(zip_t* archive, const char* name) : entry_(zip_fopen(archive, name, 0)) {}
    explicit operator bool() const { return entry_ != nullptr; }

    // The next token; reads more of the member whenever the reader runs dry.
    QXmlStreamReader::TokenType next(QXmlStreamReader& xml)
    {
        while (true) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token != QXmlStreamReader::Invalid ||
                xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                return token;
            const zip_int64_t got = zip_fread(entry_.get(), buffer_, sizeof buffer_);
            if (got <= 0)
                return token;
            xml.addData(QByteArray::fromRawData(buffer_, static_cast<qsizetype>(got)));
        }
    }

private:
    std::unique_ptr<zip_file_t, EntryClose> entry_;
    char buffer_[64 * 1024];
};

int fail(const char* why)
{
    std::fprintf(stderr, "bench_bare_xlsx: %s\n", why);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return fail("usage: bench_bare_xlsx BOOK.xlsx");
    int error = 0;
    std::unique_ptr<zip_t, ZipClose> archive(zip_open(argv[1], ZIP_RDONLY, &error));
    if (!archive)
        return fail("cannot open the workbook");

    std::vector<QString> shared;
    {
        auto stream = std::make_unique<MemberStream>(archive.get(), "xl/sharedStrings.xml");
        if (!*stream)
            return fail("no shared strings");
        QXmlStreamReader xml;
        QString text;
        for (auto token = stream->next(xml); token != QXmlStreamReader::Invalid &&
                                             token != QXmlStreamReader::EndDocument;
             token = stream->next(xml)) {
            if (token == QXmlStreamReader::StartElement && xml.name() == u"si")
                text.clear();
            else if (token == QXmlStreamReader::Characters)
                text += xml.text();
            else if (token == QXmlStreamReader::EndElement && xml.name() == u"si")
                shared.push_back(text);
        }
    }

    auto stream = std::make_unique<MemberStream>(archive.get(), "xl/worksheets/sheet1.xml");
    if (!*stream)
        return fail("no sheet");
    QXmlStreamReader xml;
    std::vector<QString> cells;
    QString value;
    bool sharedCell = false;
    bool inValue = false;
    long long rows = 0, cellCount = 0;
    for (auto token = stream->next(xml);
         token != QXmlStreamReader::Invalid && token != QXmlStreamReader::EndDocument;
         token = stream->next(xml)) {
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"c") {
                sharedCell = xml.attributes().value(QLatin1StringView("t")) == u"s";
                value.clear();
            } else if (xml.name() == u"v") {
                inValue = true;
            } else if (xml.name() == u"row") {
                cells.clear();
            }
        } else if (token == QXmlStreamReader::Characters && inValue) {
            value += xml.text();
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == u"v") {
                inValue = false;
            } else if (xml.name() == u"c") {
                const size_t index = value.toULong();
                cells.push_back(sharedCell && index < shared.size() ? shared[index] : value);
                ++cellCount;
            } else if (xml.name() == u"row") {
                ++rows;
            }
        }
    }
    if (xml.hasError())
        return fail("the sheet is not well-formed");
    std::printf("rows=%lld\ncells=%lld\n", rows, cellCount);
    return 0;
}
