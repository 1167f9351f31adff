/*
 * Turns --server into a checked service name. The result is emptied first, so an absent or refused
 * option leaves no earlier value behind.
 */
#include "cli/ServerOption.h"

#include "cli/Console.h"

std::optional<int> serverOption(const QString& command, const Arguments& parsed, std::optional<ServiceName>* service)
{
    service->reset();
    if (!parsed.has(QStringLiteral("server")))
        return std::nullopt;
    ServiceName named{parsed.value(QStringLiteral("server"))};
    if (const std::optional<QString> refusal = refusalOf(named))
        return console::usageError(command, *refusal);
    *service = std::move(named);
    return std::nullopt;
}
