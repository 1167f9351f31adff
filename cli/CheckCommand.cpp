#include "cli/Arguments.h"
#include "venue/CandidateRules.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "venue/IdTable.h"
#include "platform/TextCodec.h"
#include "register/RecordStore.h"
#include "register/RegisterFile.h"

#include <QFileInfo>

namespace {

constexpr OptionSpec kOptions[] = {{u"help", u'h', false}};

constexpr const char16_t* kHelp =
    u"用法：admission-register check [名册]\n"
    u"\n"
    u"检查从别处收到的名册（默认 ./例子.edb）：列出导入时会拒绝或警告的内容、记录数\n"
    u"和 SQLite 的完整性检查结果。有会被拒绝的内容或文件损坏时退出码为 1。\n";

}  // namespace

int runCheck(const QStringList& arguments)
{
    Arguments parsed;
    if (const auto done = parseSubcommand(QStringLiteral("check"), arguments, kOptions, kHelp, parsed))
        return *done;
    QString path;
    if (const auto wrong = onlyRegister(QStringLiteral("check"), parsed, path))
        return *wrong;
    const QString label = QFileInfo(path).fileName();

    if (!QFileInfo(path).isFile()) {
        console::say(QStringLiteral(u"%1: 错误：文件不存在或不是普通文件").arg(path));
        return console::Failure;
    }
    RecordStore store;
    if (!store.open(textcodec::toText(path))) {
        console::say(QStringLiteral(u"%1: 错误：不是本程序能读的名册（不是 SQLite 文件，或布局、版本不对）").arg(path));
        return console::Failure;
    }
    if (store.fields().size() != static_cast<size_t>(kColumnCount)) {
        console::say(QStringLiteral(u"%1: 错误：名册有 %2 个字段，应为 5 个").arg(path).arg(store.fields().size()));
        return console::Failure;
    }
    long long refusals = 0;
    long long warnings = 0;
    IdTable ids;
    IdTable admissionNumbers;
    const bool readWhole = store.forEachRecord([&](long long number, const std::vector<Text>& values) {
        std::vector<IncomingValue> incoming;
        for (const Text& value : values)
            incoming.push_back({textcodec::fromText(value), IncomingValue::Stored::Text});
        CheckedCandidate checked = checkCandidate(incoming);
        const int record = static_cast<int>(number);
        if (!checked.refused())
            if (const int first = ids.insert(values[1].bytes(), record); first != 0)
                checked.findings.push_back(
                    {Finding::Severity::Refusal, Column::IdNumber,
                     QStringLiteral(u"身份证号码“%1”与第 %2 条记录重复；窗口只会找到第一条")
                         .arg(textcodec::fromText(values[1]))
                         .arg(first)});
        // As the import warns of it: two candidates sent to one seat.
        if (!checked.refused() && !values[2].empty())
            if (const int first = admissionNumbers.insert(values[2].bytes(), record); first != 0)
                checked.findings.push_back({Finding::Severity::Warning, Column::AdmissionNumber,
                                            QStringLiteral(u"准考证号“%1”与第 %2 条记录重复")
                                                .arg(textcodec::fromText(values[2]))
                                                .arg(first)});
        for (const Finding& finding : checked.findings) {
            const bool refusal = finding.severity == Finding::Severity::Refusal;
            (refusal ? refusals : warnings) += 1;
            console::say(QStringLiteral(u"%1:记录 %2:%3: %4：%5")
                             .arg(label)
                             .arg(number)
                             .arg(columnName(finding.column),
                                  refusal ? QStringLiteral(u"错误") : QStringLiteral(u"警告"), finding.message));
        }
        return true;
    });
    const long long records = store.recordCount();
    store.close();
    const QStringList damage = integrityProblems(path);
    for (const QString& problem : damage)
        console::say(QStringLiteral(u"%1: 错误：完整性检查：%2").arg(label, problem));
    if (!readWhole)
        console::say(QStringLiteral(u"%1: 错误：名册没能读到结尾（文件损坏？）").arg(label));
    console::say(QStringLiteral(u"%1：%2 条记录；%3 处会被拒绝，%4 条警告；完整性检查%5")
                     .arg(QFileInfo(path).absoluteFilePath())
                     .arg(records)
                     .arg(refusals)
                     .arg(warnings)
                     .arg(damage.isEmpty() ? QStringLiteral(u"通过") : QStringLiteral(u"未通过")));
    return refusals > 0 || !damage.isEmpty() || !readWhole ? console::Failure : console::Success;
}
