/*
 * Finds where libpq's reading of a URI connection string puts the end of its user part, its query
 * and any stray "@", and picks out the values of chosen query parameters. Read returns offsets
 * into the text. UriParameterValues takes Read's queryStart and returns ranges into that same
 * text, so both calls must be given the same string.
 */
#include "db/postgres/PgUriText.h"

#include <QByteArray>
#include <algorithm>

namespace tarnbeck::db {

UriText UriText::Read(QStringView text) {
    UriText uri;
    // libpq takes these two prefixes only, spelt exactly so, at the very start.
    for (const QLatin1String prefix :
         {QLatin1String("postgresql://"), QLatin1String("postgres://")}) {
        if (text.startsWith(prefix)) {
            uri.start = prefix.size();
            break;
        }
    }
    if (!uri.IsUri()) {
        return uri;
    }
    const qsizetype n = text.size();
    // The user part can end only before the first "/"; with no "/", the whole rest of the text
    // counts.
    qsizetype slash = text.indexOf(QLatin1Char('/'), uri.start);
    if (slash < 0) {
        slash = n;
    }
    const qsizetype at = text.indexOf(QLatin1Char('@'), uri.start);
    if (at >= 0 && at < slash) {
        uri.userEnd = at;
        uri.userRunsOverQuery = text.sliced(uri.start, at - uri.start).contains(QLatin1Char('?'));
    }
    const qsizetype afterUser = uri.userEnd >= 0 ? uri.userEnd + 1 : uri.start;
    // The search for "?" starts after the user part, so a "?" inside the user part is not taken as
    // the start of the query.
    uri.queryStart = text.indexOf(QLatin1Char('?'), afterUser);
    const qsizetype beforeQuery = uri.queryStart >= 0 ? uri.queryStart : n;
    if (beforeQuery > afterUser) {
        // Any "@" left between the user part and the query lies in the host, port or database;
        // only the last one is kept, as strayAt.
        const qsizetype stray =
            text.sliced(afterUser, beforeQuery - afterUser).lastIndexOf(QLatin1Char('@'));
        uri.strayAt = stray >= 0 ? afterUser + stray : -1;
    }
    return uri;
}

std::vector<TextRange> UriParameterValues(QStringView text, qsizetype query,
                                          const std::vector<QByteArray>& keys) {
    std::vector<TextRange> values;
    if (query < 0) {
        return values;
    }
    const qsizetype n = text.size();
    // The test pos <= n also visits an empty last parameter, such as the one after a trailing "&";
    // each pass jumps past the next "&".
    for (qsizetype pos = query + 1; pos <= n;) {
        qsizetype end = text.indexOf(QLatin1Char('&'), pos);
        if (end < 0) {
            end = n;
        }
        const qsizetype equals = text.indexOf(QLatin1Char('='), pos);
        // A parameter with no "=" before its "&" has no value and is passed over; an "=" found
        // beyond end belongs to a later parameter.
        if (equals >= 0 && equals < end) {
            // libpq decodes a key's %XX escapes before it looks the key up.
            const QByteArray key =
                QByteArray::fromPercentEncoding(text.sliced(pos, equals - pos).toUtf8());
            if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
                // The range ends at the "&" or at the end of the text, and the value stays
                // encoded. For "?pa%73sword=x&y=1" the key decodes to "password" and the range
                // covers "x".
                values.emplace_back(equals + 1, end);
            }
        }
        pos = end + 1;
    }
    return values;
}

}  // namespace tarnbeck::db
