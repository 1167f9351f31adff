// fuzz_csv: the sheet reader on any bytes, as a file: nearly always read as
// CSV (a zip is left to fuzz_xlsx). The first byte picks the encoding and
// how small a cell may be. Rows must come in increasing order, within the
// limits, and every refusal must say where and why.

#include "SheetFuzzCheck.h"

#include <QFile>

#include <cstdint>

using sheetfuzz::failCheck;

namespace {

const QString& inputPath()
{
    static const QString path = sheetfuzz::inputPath("fuzz_csv", ".csv");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    sheet::SheetOptions options;
    const uint8_t mode = data[0];
    options.encoding = mode % 3 == 0   ? sheet::Encoding::Auto
                       : mode % 3 == 1 ? sheet::Encoding::Utf8
                                       : sheet::Encoding::Gb18030;
    options.limits.cellCharacters = (mode & 0x80) ? 16 : 4096;
    options.limits.columns = 64;
    {
        QFile file(inputPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            failCheck("cannot write the input file");
        file.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    }
    const sheet::SheetResult result = sheetfuzz::readChecked(inputPath(), options);
    if (result.ok() && !result.message.isEmpty())
        failCheck("a message without a refusal");
    return 0;
}
