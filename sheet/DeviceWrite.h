#pragma once

// Writing a spreadsheet's bytes to the device its writer was given, and the
// failure said with the name the user knows the output by.

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace sheet::detail {

// Writes all of `bytes`; false when the device takes no more.
bool writeWhole(QIODevice& out, const QByteArray& bytes);

// "写入 /path/名单.csv 失败：No space left on device（磁盘已满）": `shownName`,
// else the file's own name, and the device's reason.
QString writeFailure(const QIODevice& out, const QString& shownName);

}  // namespace sheet::detail
