#include "db/postgres/PgSettings.h"

#include <libpq-fe.h>

#include <memory>

#include "db/DatabaseErrors.h"
#include "platform/RuntimeError.h"

namespace tarnbeck::db {

namespace {

const QString kMask = QStringLiteral("***");

bool IsPasswordKey(QStringView key) {
    return key == QLatin1String("password") || key == QLatin1String("sslpassword");
}

bool IsUri(const QString& text) {
    return text.startsWith(QLatin1String("postgresql://")) ||
           text.startsWith(QLatin1String("postgres://"));
}

QString MaskUri(const QString& text) {
    QString out = text;
    const qsizetype start = text.indexOf(QLatin1String("://")) + 3;
    // The user part ends at the first "@" that comes before any "/", as libpq reads it.
    qsizetype at = start;
    while (at < out.size() && out[at] != QLatin1Char('@') && out[at] != QLatin1Char('/')) {
        ++at;
    }
    qsizetype rest = start;
    if (at < out.size() && out[at] == QLatin1Char('@')) {
        const qsizetype colon = out.indexOf(QLatin1Char(':'), start);
        if (colon >= 0 && colon < at) {
            out.replace(colon + 1, at - colon - 1, kMask);
            at = colon + 1 + kMask.size();
        }
        rest = at + 1;
    }
    const qsizetype query = out.indexOf(QLatin1Char('?'), rest);
    if (query < 0) {
        return out;
    }
    // Query parameters: key=value pairs split at "&".
    qsizetype pos = query + 1;
    while (pos <= out.size()) {
        qsizetype end = out.indexOf(QLatin1Char('&'), pos);
        if (end < 0) {
            end = out.size();
        }
        const qsizetype equals = out.indexOf(QLatin1Char('='), pos);
        if (equals >= 0 && equals < end &&
            IsPasswordKey(QStringView(out).sliced(pos, equals - pos))) {
            out.replace(equals + 1, end - equals - 1, kMask);
            end = equals + 1 + kMask.size();
        }
        pos = end + 1;
    }
    return out;
}

// key = value pairs as libpq reads them: blanks between pairs and around "=", a value
// either quoted with single quotes or running to the next blank, backslash escaping the
// next character in both.
QString MaskKeyValues(const QString& text) {
    QString out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype keyStart = i;
        while (i < n && !text[i].isSpace() && text[i] != QLatin1Char('=')) {
            ++i;
        }
        const QStringView key = QStringView(text).sliced(keyStart, i - keyStart);
        while (i < n && text[i].isSpace()) {
            ++i;
        }
        if (i >= n || text[i] != QLatin1Char('=')) {
            out += text.mid(keyStart, i - keyStart);
            continue;
        }
        ++i;  // "="
        while (i < n && text[i].isSpace()) {
            ++i;
        }
        out += text.mid(keyStart, i - keyStart);
        const qsizetype valueStart = i;
        if (i < n && text[i] == QLatin1Char('\'')) {
            ++i;
            while (i < n && text[i] != QLatin1Char('\'')) {
                i += text[i] == QLatin1Char('\\') ? 2 : 1;
            }
            i = std::min(i + 1, n);
        } else {
            while (i < n && !text[i].isSpace()) {
                i += text[i] == QLatin1Char('\\') ? 2 : 1;
            }
            i = std::min(i, n);
        }
        out += IsPasswordKey(key) ? kMask : text.mid(valueStart, i - valueStart);
        const qsizetype blanks = i;
        while (i < n && text[i].isSpace()) {
            ++i;
        }
        out += text.mid(blanks, i - blanks);
    }
    return out;
}

struct OptionsFree {
    void operator()(PQconninfoOption* options) const noexcept { PQconninfoFree(options); }
};

void Set(PgSettings& settings, const std::string& keyword, const std::string& value) {
    for (std::size_t i = 0; i < settings.keywords.size(); ++i) {
        if (settings.keywords[i] == keyword) {
            settings.values[i] = value;
            return;
        }
    }
    settings.keywords.push_back(keyword);
    settings.values.push_back(value);
}

}  // namespace

QString MaskPassword(const QString& connectionString) {
    return IsUri(connectionString) ? MaskUri(connectionString) : MaskKeyValues(connectionString);
}

PgSettings PgSettings::Parse(const QString& connectionString) {
    const QByteArray text = connectionString.toUtf8();
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, OptionsFree> parsed(
        PQconninfoParse(text.constData(), &error));
    if (!parsed) {
        // libpq's message may quote a piece of the text, which may be the password: only
        // an unknown option's name is repeated.
        std::string detail = error != nullptr ? error : "";
        PQfreemem(error);
        while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) {
            detail.pop_back();
        }
        const bool optionName = detail.rfind("invalid connection option", 0) == 0 ||
                                detail.rfind("invalid URI query parameter", 0) == 0;
        throw RuntimeError(dberr::CantReach,
                           "The database server setting is not a PostgreSQL connection string "
                           "(a URI postgresql://... or key=value pairs)" +
                               (optionName ? ": " + detail : std::string()) + ".");
    }
    PgSettings settings;
    for (const PQconninfoOption* option = parsed.get(); option->keyword != nullptr; ++option) {
        if (option->val != nullptr) {
            settings.keywords.emplace_back(option->keyword);
            settings.values.emplace_back(option->val);
        }
    }

    Set(settings, "client_encoding", "UTF8");
    Set(settings, "fallback_application_name", "tarnbeck");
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

}  // namespace tarnbeck::db
