#include "sheet/DeviceWrite.h"

#include <QFileDevice>

namespace sheet::detail {

bool writeWhole(QIODevice& out, const QByteArray& bytes)
{
    // A disk that fills up takes part of a write without a reason; the write
    // of the rest then fails with the system's own (ENOSPC).
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = out.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

QString writeFailure(const QIODevice& out, const QString& shownName)
{
    const auto* file = qobject_cast<const QFileDevice*>(&out);
    QString name = shownName;
    if (name.isEmpty())
        name = file && !file->fileName().isEmpty() ? file->fileName() : QStringLiteral(u"输出");
    QString said = QStringLiteral(u"写入 %1 失败：%2").arg(name, out.errorString());
    if (file && file->error() == QFileDevice::ResourceError)
        said += QStringLiteral(u"（磁盘已满）");
    return said;
}

}  // namespace sheet::detail
