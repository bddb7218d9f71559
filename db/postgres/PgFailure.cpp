#include "db/postgres/PgFailure.h"

#include "db/DatabaseErrors.h"
#include "db/DurationText.h"

namespace tarnbeck::db {

namespace {

bool Has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The text between the first pair of double quotes after `after`, or empty.
std::string QuotedAfter(const std::string& text, const char* after) {
    const std::size_t at = text.find(after);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t open = text.find('"', at);
    const std::size_t close = open == std::string::npos ? open : text.find('"', open + 1);
    if (close == std::string::npos) {
        return {};
    }
    return text.substr(open + 1, close - open - 1);
}

// libpq's own words without its framing: the first line, after "... failed: " and the
// server's "FATAL:  ".
std::string CoreOf(std::string message) {
    if (const std::size_t line = message.find('\n'); line != std::string::npos) {
        message.resize(line);
    }
    if (const std::size_t failed = message.find(" failed: "); failed != std::string::npos) {
        message.erase(0, failed + 9);
    }
    for (const char* prefix : {"FATAL:  ", "ERROR:  "}) {
        if (message.rfind(prefix, 0) == 0) {
            message.erase(0, std::char_traits<char>::length(prefix));
        }
    }
    while (!message.empty() && (message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

std::string Capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text;
}

}  // namespace

std::string ServerPlace::Text() const {
    std::string details;
    const auto add = [&details](const std::string& part) {
        details += (details.empty() ? "" : ", ") + part;
    };
    std::string text = "the database server";
    if (host.empty() || host[0] == '/' || host[0] == '@') {
        text += " on this computer";
        if (!host.empty()) {
            add("socket folder " + host);
        }
    } else {
        text += " " + host;
    }
    if (!port.empty()) {
        add("port " + port);
    }
    if (!database.empty()) {
        add("database \"" + database + "\"");
    }
    return details.empty() ? text : text + " (" + details + ")";
}

RuntimeError ConnectFailure(const ServerPlace& place, const std::string& message,
                            int connectTimeoutSeconds) {
    const std::string cannot = "Cannot connect to " + place.Text() + ": ";
    if (Has(message, "password authentication failed") || Has(message, "authentication failed")) {
        const std::string user = QuotedAfter(message, "for user");
        return RuntimeError(dberr::RefusedUser,
                            cannot + "authentication failed" +
                                (user.empty() ? "" : " for user \"" + user + "\"") +
                                " (wrong user name or password).");
    }
    if (Has(message, "no password supplied")) {
        return RuntimeError(dberr::RefusedUser,
                            cannot +
                                "it asks for a password and none was given (in the "
                                "connection string or the password file).");
    }
    if (Has(message, "role \"") && Has(message, "does not exist")) {
        return RuntimeError(dberr::RefusedUser, cannot + "it has no user \"" +
                                                    QuotedAfter(message, "role") +
                                                    "\" (wrong user name or password).");
    }
    if (Has(message, "database \"") && Has(message, "does not exist")) {
        return RuntimeError(dberr::CantReach, cannot + "it has no database \"" +
                                                  QuotedAfter(message, "database") + "\".");
    }
    if (Has(message, "Connection refused") || Has(message, "No such file or directory")) {
        return RuntimeError(dberr::CantReach,
                            cannot + "the connection was refused (is the server running?).");
    }
    if (Has(message, "timeout expired") || Has(message, "timed out")) {
        return RuntimeError(dberr::CantReach, cannot + "no answer within " +
                                                  DurationText(connectTimeoutSeconds * 1000) + ".");
    }
    if (Has(message, "could not translate host name")) {
        return RuntimeError(dberr::CantReach, cannot + "the host name is not known.");
    }
    if (Has(message, "starting up") || Has(message, "shutting down") ||
        Has(message, "recovery mode")) {
        return RuntimeError(dberr::CantReach, cannot + "it is starting up or shutting down.");
    }
    if (Has(message, "too many clients") || Has(message, "connection slots")) {
        return RuntimeError(dberr::CantReach,
                            cannot + "it has no free connection slot (" + CoreOf(message) + ").");
    }
    return RuntimeError(dberr::CantReach, cannot + CoreOf(message) + ".");
}

RuntimeError StatementFailure(const ServerPlace& place, const std::string& sqlState,
                              const std::string& message, int statementTimeoutMs) {
    const std::string where = ", on " + place.Text() + ".";
    const std::string said = CoreOf(message);
    if (sqlState == "42P01") {
        const std::string table = QuotedAfter(message, "relation");
        return RuntimeError(dberr::StatementFailed,
                            "no such table: " + (table.empty() ? said : table) + where);
    }
    if (sqlState == "57014") {
        return RuntimeError(dberr::TookTooLong,
                            Capitalised(place.Text()) + " did not finish within " +
                                DurationText(statementTimeoutMs) + " (statement timeout).");
    }
    if (sqlState == "55P03" || sqlState == "40P01") {
        return RuntimeError(dberr::Locked,
                            "The data is locked by another program (" + said + ")" + where);
    }
    if (sqlState == "25006") {
        return RuntimeError(dberr::ReadOnly,
                            "The database is read-only, so nothing was written to it" + where);
    }
    if (sqlState == "42501") {
        return RuntimeError(dberr::RefusedUser, "No permission: " + said + where);
    }
    if (sqlState.rfind("57P", 0) == 0 || sqlState.rfind("08", 0) == 0) {
        return ConnectionLost(place, message);
    }
    return RuntimeError(dberr::StatementFailed, said + where);
}

RuntimeError ConnectionLost(const ServerPlace& place, const std::string& message) {
    return RuntimeError(dberr::ConnectionFailed, "The connection to " + place.Text() +
                                                     " was lost (" + CoreOf(message) + ").");
}

RuntimeError NoAnswer(const ServerPlace& place, int waitedMs) {
    return RuntimeError(dberr::TookTooLong, Capitalised(place.Text()) + " gave no answer within " +
                                                DurationText(waitedMs) + ".");
}

}  // namespace tarnbeck::db
