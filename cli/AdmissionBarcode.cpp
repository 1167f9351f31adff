/*
 * Gives a page its Code 128 symbol, or an empty result after one warning on the console, so a
 * caller tests the optional and knows the reason has been said.
 */
#include "cli/AdmissionBarcode.h"

#include "cli/Console.h"

namespace admissionbarcode {

std::optional<barcode::Code128> encode(const Page& page, long long record, const QString& admissionNumber)
{
    if (admissionNumber.isEmpty()) {
        warn(page, record, admissionNumber, QStringLiteral(u"没有准考证号"));
        return std::nullopt;
    }
    std::optional<barcode::Code128> code = barcode::Code128::encode(admissionNumber);
    if (!code)
        warn(page, record, admissionNumber,
             QStringLiteral(u"准考证号中有扫码枪读不出的字符，条码只能表示西文字母、数字和符号"));
    return code;
}

void warn(const Page& page, long long record, const QString& admissionNumber, const QString& why)
{
    // The last three texts go in through one arg() call, so a "%4" inside an admission number is
    // not taken for a placeholder.
    console::say(QStringLiteral(u"%1: 警告：名册第 %2 条记录（准考证号 %3）：%4，这张%5不印条码")
                     .arg(page.registerPath)
                     .arg(record)
                     .arg(admissionNumber.isEmpty() ? QStringLiteral(u"空") : admissionNumber, why, page.printed));
}

}  // namespace admissionbarcode
