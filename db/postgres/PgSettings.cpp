#include "db/postgres/PgSettings.h"

#include <libpq-fe.h>

#include <memory>

#include "db/DatabaseErrors.h"
#include "db/postgres/PgUriText.h"
#include "platform/RuntimeError.h"

namespace tarnbeck::db {

namespace {

struct OptionsFree {
    void operator()(PQconninfoOption* options) const noexcept { PQconninfoFree(options); }
};

}  // namespace

PgSettings PgSettings::Parse(const QString& connectionString) {
    const QByteArray text = connectionString.toUtf8();
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, OptionsFree> parsed(
        PQconninfoParse(text.constData(), &error));
    if (!parsed) {
        // libpq's message may quote a piece of the text, which may be the password: only
        // an unknown option's name is repeated, and only when the text holds no password,
        // whose tail the name could be ("password=pa ss=1").
        std::string detail = error != nullptr ? error : "";
        PQfreemem(error);
        while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) {
            detail.pop_back();
        }
        const bool optionName = (detail.rfind("invalid connection option", 0) == 0 ||
                                 detail.rfind("invalid URI query parameter", 0) == 0) &&
                                MaskPassword(connectionString) == connectionString;
        throw RuntimeError(dberr::CantReach,
                           "The database server setting is not a PostgreSQL connection string "
                           "(a URI postgresql://... or key=value pairs)" +
                               (optionName ? ": " + detail : std::string()) + ".");
    }
    // libpq would take a piece of a password for the server's name, port or database, or
    // for the user name, and every message about the server would show it.
    if (UriText::Read(connectionString).Misread()) {
        throw RuntimeError(
            dberr::CantReach,
            "The database server setting holds an \"@\", \"/\" or \"?\" as it stands in its "
            "user name, password or database name, which would be read as part of the "
            "server's name, port or database or of the user name: in a URI, write them as "
            "%40, %2F and %3F.");
    }
    PgSettings settings;
    for (const PQconninfoOption* option = parsed.get(); option->keyword != nullptr; ++option) {
        if (option->val != nullptr) {
            settings.keywords.emplace_back(option->keyword);
            settings.values.emplace_back(option->val);
        }
    }

    settings.Set("client_encoding", "UTF8");
    settings.Set("fallback_application_name", "tarnbeck");
    return settings;
}

std::string PgSettings::Value(const std::string& keyword) const {
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        if (keywords[i] == keyword) {
            return values[i];
        }
    }
    return {};
}

void PgSettings::Set(const std::string& keyword, const std::string& value) {
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        if (keywords[i] == keyword) {
            values[i] = value;
            return;
        }
    }
    keywords.push_back(keyword);
    values.push_back(value);
}

}  // namespace tarnbeck::db
