#include "cli/AdmissionBarcode.h"

#include "cli/Console.h"

namespace admissionbarcode {

std::optional<barcode::Code128> encode(const QString& registerPath, long long record,
                                       const QString& admissionNumber)
{
    if (admissionNumber.isEmpty()) {
        warn(registerPath, record, admissionNumber, QStringLiteral(u"没有准考证号"));
        return std::nullopt;
    }
    std::optional<barcode::Code128> code = barcode::Code128::encode(admissionNumber);
    if (!code)
        warn(registerPath, record, admissionNumber,
             QStringLiteral(u"准考证号中有条码（Code 128）表示不了的字符，它只能表示西文字母、数字和符号"));
    return code;
}

void warn(const QString& registerPath, long long record, const QString& admissionNumber, const QString& why)
{
    console::say(QStringLiteral(u"%1: 警告：名册第 %2 条记录（准考证号 %3）：%4，这一张不印条码")
                     .arg(registerPath)
                     .arg(record)
                     .arg(admissionNumber.isEmpty() ? QStringLiteral(u"空") : admissionNumber, why));
}

}  // namespace admissionbarcode
