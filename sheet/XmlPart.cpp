/*
 * Connects a decompressing zip device to Qt's XML reader, so a part is parsed while it is
 * unpacked. open must succeed before next is called, and failure explains an Invalid token.
 */
#include "sheet/XmlPart.h"

namespace sheet::detail {

bool XmlPart::open(ZipArchive& archive, const QString& name, qint64 ceiling, QString& error)
{
    name_ = name;
    device_ = archive.openPart(name, ceiling, error);
    if (!device_)
        return false;
    xml_.setDevice(device_.get());
    return true;
}

QXmlStreamReader::TokenType XmlPart::next()
{
    // Keeps the refusal final: a further call cannot read past the declaration.
    if (dtd_)
        return QXmlStreamReader::Invalid;
    const auto token = xml_.readNext();
    if (token == QXmlStreamReader::DTD) {
        dtd_ = true;
        return QXmlStreamReader::Invalid;
    }
    return token;
}

QString XmlPart::failure() const
{
    // Checked first because a failed read also looks like broken XML to the parser, which would
    // hide the real cause.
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
