#include "sheet/XmlPart.h"

namespace sheet::detail {

// The part's bytes on their way to the XML reader, scanned for stretches the
// reader would hold whole: it stops reading at the first one.
class XmlPart::ScannedDevice final : public QIODevice {
public:
    ScannedDevice(ZipPartDevice& part, qint64 longestRun, int deepestNesting)
        : part_(part), scanner_(longestRun, deepestNesting)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    const QString& failure() const { return scanner_.failure(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 got = part_.read(data, maxSize);
        if (got > 0 && !scanner_.scan(data, got))
            return -1;
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    ZipPartDevice& part_;
    XmlRunScanner scanner_;
};

XmlPart::XmlPart() = default;
XmlPart::~XmlPart() = default;

bool XmlPart::open(ZipArchive& archive, const QString& name, qint64 ceiling, QString& error,
                   qint64 longestRun, int deepestNesting)
{
    name_ = name;
    part_ = archive.openPart(name, ceiling, error);
    if (!part_)
        return false;
    device_ = std::make_unique<ScannedDevice>(*part_, longestRun, deepestNesting);
    xml_.setDevice(device_.get());
    return true;
}

QXmlStreamReader::TokenType XmlPart::next()
{
    if (dtd_)
        return QXmlStreamReader::Invalid;
    const auto token = xml_.readNext();
    if (token == QXmlStreamReader::DTD) {
        dtd_ = true;
        return QXmlStreamReader::Invalid;
    }
    if (token == QXmlStreamReader::EndDocument && !readToEnd())
        return QXmlStreamReader::Invalid;
    return token;
}

bool XmlPart::readToEnd()
{
    // The XML reader takes a stretch refused by the scanner for the end of
    // the part, and may have found the document whole before it.
    if (!device_->failure().isEmpty())
        return false;
    // libzip compares the checksum only once the last byte has been asked for.
    char buffer[65536];
    while (part_->read(buffer, sizeof buffer) > 0) {
    }
    return part_->failure().isEmpty();
}

QString XmlPart::failure() const
{
    if (part_ && !part_->failure().isEmpty())
        return name_ + u'：' + part_->failure();
    if (device_ && !device_->failure().isEmpty())
        return name_ + u'：' + device_->failure();
    if (dtd_)
        return QStringLiteral(u"%1 含有文档类型声明（DTD），Excel 不会写出这样的文件").arg(name_);
    return QStringLiteral(u"%1 的 XML 已损坏（第 %2 行：%3）")
        .arg(name_)
        .arg(xml_.lineNumber())
        .arg(xml_.errorString());
}

}  // namespace sheet::detail
