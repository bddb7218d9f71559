#pragma once

#include <QString>
#include <QStringView>
#include <utility>
#include <vector>

namespace tarnbeck::db {

// Where the parts of a connection string in URI form (postgresql://...) lie in its text as
// libpq reads it, and whether an unescaped "@", "/" or "?" makes that reading differ from
// what the writer plainly meant. libpq ends the user part at the first "@" before any "/",
// so "postgresql://site:pa@ss@db1/k" has the password "pa" and the host "ss@db1",
// "postgresql://site:pa/ss@db1/k" has no user part (host "site", port "pa", database
// "ss@db1/k"), and "postgresql://db1?password=pa@ss" has the user "db1?password=pa".
struct UriText {
    qsizetype start = -1;            // just after "://"; -1 when the text is no URI
    qsizetype userEnd = -1;          // the "@" at which libpq ends the user part, or -1
    qsizetype queryStart = -1;       // the "?" at which libpq's parameters begin, or -1
    qsizetype strayAt = -1;          // the last "@" in the host, port or database, or -1
    bool userRunsOverQuery = false;  // libpq's user part holds a "?"

    static UriText Read(QStringView text);

    bool IsUri() const { return start >= 0; }
    // An "@" where no host, port or database has one, or a user part that swallowed
    // parameters: some of what libpq would use as host, port, database or user is then
    // likely a piece of a password.
    bool Misread() const { return strayAt >= 0 || userRunsOverQuery; }
};

// A range [first, second) of a text.
using TextRange = std::pair<qsizetype, qsizetype>;

// The value ranges of the parameters that follow the "?" at `query`, split at "&", whose
// key, percent-decoded as libpq decodes it, is one of `keys`.
std::vector<TextRange> UriParameterValues(QStringView text, qsizetype query,
                                          const std::vector<QByteArray>& keys);

}  // namespace tarnbeck::db
