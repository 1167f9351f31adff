#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <span>

// A subcommand's command line: its options as the subcommand declares them,
// the rest as positional arguments, in order.
struct OptionSpec {
    const char16_t* longName;   // without the dashes: u"output"
    char16_t shortName;         // u'o', or 0
    bool takesValue;
    // A value that may be left out ("--printer" alone); only for the last
    // option given or one followed by another option.
    bool valueOptional = false;
};

class Arguments {
public:
    // False, with `error` said, for an unknown option or a missing value.
    bool parse(const QStringList& arguments, std::span<const OptionSpec> options, QString* error);

    bool has(const QString& longName) const { return values_.count(longName) > 0; }
    // The option's value; empty for a flag or a value left out.
    QString value(const QString& longName) const;
    const QStringList& positional() const { return positional_; }

private:
    std::map<QString, QString> values_;
    QStringList positional_;
};

// Reads a subcommand's command line and answers --help itself: the exit code
// when the subcommand has nothing more to do (help shown, or a wrong command
// line said), else nothing and `parsed` filled.
std::optional<int> parseSubcommand(const QString& name, const QStringList& arguments,
                                   std::span<const OptionSpec> options, const char16_t* help,
                                   Arguments& parsed);

// The register a subcommand reads when none is named: the window's, in the
// current folder.
inline const QString kDefaultRegister = QStringLiteral(u"例子.edb");

// For a subcommand whose only positional argument is a register it may leave
// out: the exit code of a usage error when more are given, else nothing and
// `path` the register.
std::optional<int> onlyRegister(const QString& command, const Arguments& parsed, QString& path);

// parseSubcommand() and onlyRegister() in one, for a subcommand that reads
// a register and nothing else positional.
std::optional<int> parseRegisterSubcommand(const QString& name, const QStringList& arguments,
                                           std::span<const OptionSpec> options, const char16_t* help,
                                           Arguments& parsed, QString& registerPath);

// An ID number as a positional argument: 17 digits and a digit or X.
bool isIdNumber(const QString& text);
