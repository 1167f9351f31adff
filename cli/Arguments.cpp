#include "cli/Arguments.h"

#include "cli/Console.h"

#include <QRegularExpression>

namespace {

const OptionSpec* findLong(std::span<const OptionSpec> options, const QString& name)
{
    for (const OptionSpec& option : options)
        if (name == QStringView(option.longName))
            return &option;
    return nullptr;
}

const OptionSpec* findShort(std::span<const OptionSpec> options, QChar name)
{
    for (const OptionSpec& option : options)
        if (option.shortName != 0 && name == QChar(option.shortName))
            return &option;
    return nullptr;
}

// After an option whose value may be left out ("--printer" alone: the
// default queue), a register file or an ID number is the command's own
// argument, never the option's value: no queue is named like either.
bool looksPositional(const QString& word)
{
    return word.endsWith(QStringLiteral(".edb"), Qt::CaseInsensitive) || isIdNumber(word);
}

// "-o", "--output", "--output=x", "-ox": a word that gives one of `options`.
bool namesAnOption(std::span<const OptionSpec> options, const QString& word)
{
    if (word.startsWith(QStringLiteral("--"))) {
        const qsizetype equals = word.indexOf(u'=');
        return word == u"--" || findLong(options, word.mid(2, equals < 0 ? -1 : equals - 2)) != nullptr;
    }
    return word.size() >= 2 && word.startsWith(u'-') && findShort(options, word[1]) != nullptr;
}

}  // namespace

bool Arguments::parse(const QStringList& arguments, std::span<const OptionSpec> options,
                      QString* error)
{
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (optionsEnded || argument == u"-" || !argument.startsWith(u'-')) {
            positional_ << argument;
            continue;
        }
        if (argument == u"--") {
            optionsEnded = true;
            continue;
        }
        const OptionSpec* option = nullptr;
        QString value;
        bool hasInlineValue = false;
        if (argument.startsWith(QStringLiteral("--"))) {
            const qsizetype equals = argument.indexOf(u'=');
            const QString name = argument.mid(2, equals < 0 ? -1 : equals - 2);
            option = findLong(options, name);
            if (equals >= 0) {
                value = argument.mid(equals + 1);
                hasInlineValue = true;
            }
        } else if (argument.size() >= 2) {
            option = findShort(options, argument[1]);
            if (argument.size() > 2) {
                value = argument.mid(2);
                hasInlineValue = true;
            }
        }
        if (!option) {
            *error = QStringLiteral(u"未知选项 %1").arg(argument);
            return false;
        }
        const QString name = QString::fromUtf16(option->longName);
        // Each option says one thing once: of two -o the last would win
        // without a word, and the first file named would silently not be written.
        if (values_.count(name) > 0) {
            *error = QStringLiteral(u"选项 %1--%2 只能给一次")
                         .arg(option->shortName != 0 ? QStringLiteral("-%1/").arg(QChar(option->shortName)) : QString(),
                              name);
            return false;
        }
        if (!option->takesValue) {
            if (hasInlineValue) {
                *error = QStringLiteral(u"选项 --%1 不带值").arg(name);
                return false;
            }
            values_[name] = QString();
            continue;
        }
        if (!hasInlineValue) {
            const bool hasNext = i + 1 < arguments.size();
            // A value of its own may begin with a dash ("--margins -5",
            // "--part -1/4": said wrong by the option, not taken for another
            // one); only one of the command's options is not a value.
            const bool nextIsValue =
                hasNext && (option->valueOptional ? !arguments[i + 1].startsWith(u'-') || arguments[i + 1] == u"-"
                                                  : !namesAnOption(options, arguments[i + 1]));
            if (nextIsValue && (!option->valueOptional || !looksPositional(arguments[i + 1]))) {
                value = arguments[++i];
            } else if (!option->valueOptional) {
                *error = QStringLiteral(u"选项 --%1 需要一个值").arg(name);
                return false;
            }
        }
        values_[name] = value;
    }
    return true;
}

QString Arguments::value(const QString& longName) const
{
    const auto found = values_.find(longName);
    return found == values_.end() ? QString() : found->second;
}

std::optional<int> parseSubcommand(const QString& name, const QStringList& arguments,
                                   std::span<const OptionSpec> options, const char16_t* help,
                                   Arguments& parsed)
{
    QString error;
    if (!parsed.parse(arguments, options, &error))
        return console::usageError(name, error);
    if (parsed.has(QStringLiteral("help"))) {
        QString text = QString::fromUtf16(help);
        if (!text.endsWith(u'\n'))
            text += u'\n';
        // The manual page is the one reference of every option; the help is the summary.
        text += QStringLiteral(u"每个选项的完整说明：man admission-register\n");
        console::writeData(text.toUtf8());
        return console::Success;
    }
    return std::nullopt;
}

std::optional<int> onlyRegister(const QString& command, const Arguments& parsed, QString& path)
{
    if (parsed.positional().size() > 1)
        return console::usageError(command, QStringLiteral(u"只能给一个名册"));
    path = parsed.positional().isEmpty() ? kDefaultRegister : parsed.positional().front();
    return std::nullopt;
}

std::optional<int> parseRegisterSubcommand(const QString& name, const QStringList& arguments,
                                           std::span<const OptionSpec> options, const char16_t* help,
                                           Arguments& parsed, QString& registerPath)
{
    if (const auto done = parseSubcommand(name, arguments, options, help, parsed))
        return done;
    return onlyRegister(name, parsed, registerPath);
}

bool isIdNumber(const QString& text)
{
    // Checks the shape alone, not the check character; a lower-case x does not match.
    static const QRegularExpression shape(QStringLiteral("^[0-9]{17}[0-9X]$"));
    return shape.match(text).hasMatch();
}
