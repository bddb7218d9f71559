// Connection strings shown to people: every password masked, the rest as written.

#include <libpq-fe.h>

#include <QByteArray>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/postgres/PgSettings.h"
#include "db/postgres/PgUriText.h"

namespace tarnbeck::db {

namespace {

const QString kMask = QStringLiteral("***");
const std::vector<QByteArray> kPasswordKeys = {"password", "sslpassword"};

bool IsPasswordKey(QStringView key) {
    return std::find(kPasswordKeys.begin(), kPasswordKeys.end(), key.toUtf8()) !=
           kPasswordKeys.end();
}

// The password values of key = value pairs as libpq reads them: blanks between pairs and
// around "=", a value either quoted with single quotes or running to the next blank,
// backslash escaping the next character in both.
std::vector<TextRange> KeyValuePasswords(QStringView text) {
    std::vector<TextRange> ranges;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype keyStart = i;
        while (i < n && !text[i].isSpace() && text[i] != QLatin1Char('=')) {
            ++i;
        }
        const QStringView key = text.sliced(keyStart, i - keyStart);
        while (i < n && text[i].isSpace()) {
            ++i;
        }
        if (i >= n || text[i] != QLatin1Char('=')) {
            continue;
        }
        ++i;  // "="
        while (i < n && text[i].isSpace()) {
            ++i;
        }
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
        if (IsPasswordKey(key)) {
            ranges.emplace_back(valueStart, i);
        }
        while (i < n && text[i].isSpace()) {
            ++i;
        }
    }
    return ranges;
}

// The passwords of a URI: in the user part and in the parameters, both where libpq finds
// them and, when an unescaped "@" or "?" misleads libpq, where the writer meant them.
std::vector<TextRange> UriPasswords(QStringView text, const UriText& uri) {
    std::vector<TextRange> ranges;
    const auto userPassword = [&](qsizetype userEnd) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'), uri.start);
        if (userEnd >= 0 && colon >= 0 && colon < userEnd) {
            ranges.emplace_back(colon + 1, userEnd);
        }
    };
    const auto parameters = [&](qsizetype query) {
        for (const TextRange& value : UriParameterValues(text, query, kPasswordKeys)) {
            ranges.push_back(value);
        }
    };
    userPassword(uri.userEnd);
    parameters(uri.queryStart);
    if (uri.strayAt >= 0) {
        userPassword(uri.strayAt);
        parameters(text.indexOf(QLatin1Char('?'), uri.strayAt));
    }
    if (uri.userRunsOverQuery) {
        parameters(text.indexOf(QLatin1Char('?'), uri.start));
    }
    return ranges;
}

QString Masked(const QString& text, std::vector<TextRange> ranges) {
    std::sort(ranges.begin(), ranges.end());
    std::vector<TextRange> merged;
    for (const TextRange& range : ranges) {
        if (!merged.empty() && range.first <= merged.back().second) {
            merged.back().second = std::max(merged.back().second, range.second);
        } else {
            merged.push_back(range);
        }
    }
    QString out = text;
    for (auto range = merged.rbegin(); range != merged.rend(); ++range) {
        out.replace(range->first, range->second - range->first, kMask);
    }
    return out;
}

using Options = std::vector<std::pair<std::string, std::string>>;

struct OptionsFree {
    void operator()(PQconninfoOption* options) const noexcept { PQconninfoFree(options); }
};

// The options libpq reads from the text, in libpq's order; none when it cannot read it.
std::optional<Options> ParsedOptions(const QString& text) {
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, OptionsFree> parsed(
        PQconninfoParse(text.toUtf8().constData(), &error));
    PQfreemem(error);
    if (!parsed) {
        return std::nullopt;
    }
    Options options;
    for (const PQconninfoOption* option = parsed.get(); option->keyword != nullptr; ++option) {
        if (option->val != nullptr) {
            options.emplace_back(option->keyword, option->val);
        }
    }
    return options;
}

const std::string* Find(const Options& options, const std::string& keyword) {
    for (const auto& [key, value] : options) {
        if (key == keyword) {
            return &value;
        }
    }
    return nullptr;
}

bool IsPasswordKeyword(const std::string& keyword) {
    return IsPasswordKey(QString::fromStdString(keyword));
}

// True when libpq reads the masked text as the original but for its passwords, which are
// the mask or not there.
bool OnlyPasswordsDiffer(const Options& original, const Options& masked) {
    for (const auto& [key, value] : masked) {
        if (IsPasswordKeyword(key) ? value != kMask.toStdString()
                                   : Find(original, key) == nullptr) {
            return false;
        }
    }
    for (const auto& [key, value] : original) {
        const std::string* now = Find(masked, key);
        if (!IsPasswordKeyword(key) && (now == nullptr || *now != value)) {
            return false;
        }
    }
    return true;
}

// key='value' pairs of what libpq read, passwords masked.
QString Rebuilt(const Options& options) {
    QStringList pairs;
    for (const auto& [key, value] : options) {
        QString shown = kMask;
        if (!IsPasswordKeyword(key)) {
            shown = QString::fromUtf8(value);
            shown.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
                .replace(QLatin1Char('\''), QLatin1String("\\'"));
            shown = QLatin1Char('\'') + shown + QLatin1Char('\'');
        }
        pairs << QString::fromStdString(key) + QLatin1Char('=') + shown;
    }
    return pairs.join(QLatin1Char(' '));
}

}  // namespace

QString MaskPassword(const QString& connectionString) {
    const UriText uri = UriText::Read(connectionString);
    const std::vector<TextRange> ranges =
        uri.IsUri() ? UriPasswords(connectionString, uri) : KeyValuePasswords(connectionString);
    const std::optional<Options> parsed = ParsedOptions(connectionString);
    if (!parsed) {
        // Text libpq cannot read: where a password begins is known, where it ends is not.
        if (ranges.empty()) {
            return connectionString;
        }
        const qsizetype first = std::min_element(ranges.begin(), ranges.end())->first;
        return connectionString.left(first) + kMask;
    }
    const QString masked = Masked(connectionString, ranges);
    if (uri.Misread()) {
        return masked;  // covers both readings, libpq's and the writer's
    }
    if (const std::optional<Options> check = ParsedOptions(masked);
        check && OnlyPasswordsDiffer(*parsed, *check)) {
        return masked;
    }
    return Rebuilt(*parsed);
}

}  // namespace tarnbeck::db
