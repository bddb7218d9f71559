/*
 * Turns the program's SQL into text for the server. ServerSqlText walks the query once, copying
 * quoted runs untouched and replacing each bracketed name with ServerName's form. ServerName keeps
 * plain names bare and hands the others to QuotedServerName for double quotes.
 */
#include "db/postgres/PgSql.h"

namespace tarnbeck::db {

namespace {

// A name is plain only when it is non-empty, does not start with a digit, and holds nothing but
// ASCII letters, digits and underscores; a space, dash or non-ASCII letter makes it need quotes.
bool IsPlainName(const QString& name) {
    if (name.isEmpty() || name.front().isDigit()) {
        return false;
    }
    for (const QChar c : name) {
        const bool ascii = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           c == QLatin1Char('_');
        if (!ascii) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string QuotedServerName(const QString& name) {
    QString quoted = name;
    // Doubling each double quote inside the name keeps it part of the name: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return (QLatin1Char('"') + quoted + QLatin1Char('"')).toStdString();
}

std::string ServerName(const QString& name) {
    // For example, Status stays Status, while Order Date becomes "Order Date" and 2nd becomes
    // "2nd".
    return IsPlainName(name) ? name.toStdString() : QuotedServerName(name);
}

std::string ServerSqlText(const QString& sql) {
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A literal or quoted name, copied whole (a doubled quote stays inside).
            const qsizetype start = i;
            for (++i; i < n; ++i) {
                if (sql[i] == c) {
                    // A doubled quote, as in 'it''s', is an escape and not the end, so the scan
                    // skips the second quote and goes on.
                    if (i + 1 < n && sql[i + 1] == c) {
                        ++i;
                        continue;
                    }
                    break;
                }
            }
            out += sql.mid(start, i - start + 1);
            continue;
        }
        if (c == QLatin1Char('[')) {
            // Only a ']' further on closes a bracketed name, so "[Rpt].Status" gives Rpt.Status; a
            // '[' with no ']' after it is copied as an ordinary character.
            const qsizetype close = sql.indexOf(QLatin1Char(']'), i + 1);
            if (close > i) {
                out += QString::fromStdString(ServerName(sql.mid(i + 1, close - i - 1)));
                i = close;
                continue;
            }
        }
        out += c;
    }
    // Trailing whitespace and semicolons go together, so "SELECT 1 ;\n" ends as "SELECT 1".
    while (!out.isEmpty() && (out.back().isSpace() || out.back() == QLatin1Char(';'))) {
        out.chop(1);
    }
    return out.toStdString();
}

}  // namespace tarnbeck::db
