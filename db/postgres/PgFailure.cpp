/*
 * Turns what libpq and the server report into RuntimeErrors whose text names the server's place.
 * ConnectFailure tries a failed attempt's causes in a fixed order: name lookup, timeout, SQL
 * state, missing password, then the system's error words found in libpq's message.
 * StatementFailure maps a statement's SQL state to an error number and sentence, and hands
 * connection-class states to ConnectionLost. CoreOf strips libpq's framing so that each message
 * can be set inside the program's own sentence.
 */
#include "db/postgres/PgFailure.h"

#include <netdb.h>

#include <cerrno>
#include <cstring>

#include "db/DatabaseErrors.h"
#include "db/DurationText.h"

namespace tarnbeck::db {

namespace {

bool Has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The text between the first pair of double quotes after `after`, or empty.
std::string QuotedAfter(const std::string& text, const char* after) {
    // Example: for relation "rpt" does not exist, after "relation" gives rpt. The opening quote is
    // searched from the start of `after`, not from its end.
    const std::size_t at = text.find(after);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t open = text.find('"', at);
    // With no opening quote, close stays npos, so the result is empty.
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
    // Adding 9 skips the length of " failed: ". Example: "connection ... failed: FATAL:  too many
    // clients." becomes "FATAL:  too many clients.", then the prefix loop and the trailing loop
    // leave "too many clients".
    if (const std::size_t failed = message.find(" failed: "); failed != std::string::npos) {
        message.erase(0, failed + 9);
    }
    // Each prefix is stripped at most once, FATAL being tried before ERROR.
    for (const char* prefix : {"FATAL:  ", "ERROR:  "}) {
        if (message.rfind(prefix, 0) == 0) {
            message.erase(0, std::char_traits<char>::length(prefix));
        }
    }
    // Trailing spaces and full stops go, so callers add their own punctuation.
    while (!message.empty() && (message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

std::string Capitalised(std::string text) {
    // Only an ASCII lower-case first letter changes, so "the database server" becomes "The
    // database server".
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text;
}

}  // namespace

// Example: host db1, port 5432, database rpt gives: the database server db1 (port 5432, database
// "rpt"). An empty host, or one beginning with '/' or '@', counts as this computer, and a
// non-empty one is shown as the socket folder.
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

namespace {

// The system's words for a socket's or a name lookup's error, in the language libpq wrote
// its message in (both follow the program's locale).
bool SaysSystemError(const std::string& message, int number) {
    // An empty or missing text never matches, so it cannot claim every message.
    const char* words = std::strerror(number);
    return words != nullptr && words[0] != '\0' && Has(message, words);
}

bool SaysLookupError(const std::string& message, int code) {
    const char* words = ::gai_strerror(code);
    return words != nullptr && words[0] != '\0' && Has(message, words);
}

// Why `name` ("the host name db1") could not be looked up, from getaddrinfo's code.
std::string LookupErrorText(const std::string& name, int code) {
    // Both codes read as an unknown name.
    if (code == EAI_NONAME || code == EAI_NODATA) {
        return name + " is not known.";
    }
    if (code == EAI_AGAIN) {
        return "the name servers could not look up " + name + " now (try again later).";
    }
    if (code == EAI_FAIL) {
        return "the name servers failed to look up " + name + ".";
    }
    // Any other code falls back to the resolver's own words in parentheses.
    const char* words = ::gai_strerror(code);
    return name + " could not be looked up (" + (words != nullptr ? words : "") + ").";
}

bool IsSqlStateChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

}  // namespace

// Each ":  " mark is tried. It counts only when five digits or capitals and then ": " follow.
// Example: "ERROR:  42P01: relation ..." gives state 42P01 and the rest of that line as the
// message. The loop does not stop at a match, so a later match replaces an earlier one. With no
// match both outputs stay empty.
void ServerErrorIn(const std::string& verboseMessage, std::string& sqlState,
                   std::string& serverMessage) {
    sqlState.clear();
    serverMessage.clear();
    // "SEVERITY:  CODE: words": the two marks around the code are not translated.
    for (std::size_t at = verboseMessage.find(":  "); at != std::string::npos;
         at = verboseMessage.find(":  ", at + 1)) {
        const std::size_t code = at + 3;
        // code + 7 past the end means the code and its ": " cannot fit, which also keeps compare
        // inside the text.
        if (code + 7 > verboseMessage.size() || verboseMessage.compare(code + 5, 2, ": ") != 0) {
            continue;
        }
        bool isCode = true;
        for (std::size_t i = code; i < code + 5; ++i) {
            isCode = isCode && IsSqlStateChar(verboseMessage[i]);
        }
        if (!isCode) {
            continue;
        }
        sqlState = verboseMessage.substr(code, 5);
        const std::size_t words = code + 7;
        const std::size_t end = verboseMessage.find('\n', words);
        serverMessage = verboseMessage.substr(
            words, end == std::string::npos ? std::string::npos : end - words);
    }
}

// A failed lookup is reported before anything else, because lookupHost is set only then. A timeout
// reads connectTimeoutSeconds as milliseconds for DurationText, 5 giving 5000.
RuntimeError ConnectFailure(const ServerPlace& place, const ConnectAttempt& attempt,
                            int connectTimeoutSeconds) {
    const std::string cannot = "Cannot connect to " + place.Text() + ": ";
    const std::string user = attempt.user.empty() ? "" : " \"" + attempt.user + "\"";
    const std::string said = CoreOf(attempt.serverMessage);
    if (!attempt.lookupHost.empty()) {
        const std::string name = "the host name " + attempt.lookupHost;
        if (attempt.timedOut) {
            return RuntimeError(dberr::CantReach,
                                cannot + "the name servers gave no answer for " + name +
                                    " within " + DurationText(connectTimeoutSeconds * 1000) + ".");
        }
        return RuntimeError(dberr::CantReach, cannot + LookupErrorText(name, attempt.lookupError));
    }
    if (attempt.timedOut) {
        return RuntimeError(dberr::CantReach, cannot + "no answer within " +
                                                  DurationText(connectTimeoutSeconds * 1000) + ".");
    }
    // The states named here get their own sentence and number. Any other state gives the server's
    // own words.
    const std::string& state = attempt.sqlState;
    if (state == "28P01") {
        return RuntimeError(dberr::RefusedUser, cannot + "authentication failed" +
                                                    (user.empty() ? "" : " for user" + user) +
                                                    " (wrong user name or password).");
    }
    if (state == "28000" || state == "42501") {
        return RuntimeError(dberr::RefusedUser, cannot + "it does not let" +
                                                    (user.empty() ? " this user" : user) + " in (" +
                                                    said + ").");
    }
    if (state == "3D000") {
        return RuntimeError(dberr::CantReach,
                            cannot + "it has no database \"" + place.database + "\".");
    }
    if (state == "57P03") {
        return RuntimeError(dberr::CantReach, cannot + "it is starting up or shutting down.");
    }
    if (state == "53300" || state == "53000") {
        return RuntimeError(dberr::CantReach,
                            cannot + "it has no free connection slot (" + said + ").");
    }
    if (!state.empty()) {
        return RuntimeError(dberr::CantReach, cannot + said + ".");
    }
    // Reached only when the server gave no state.
    if (attempt.needsPassword) {
        return RuntimeError(dberr::RefusedUser,
                            cannot +
                                "it asks for a password and none was given (in the "
                                "connection string or the password file).");
    }
    const std::string& message = attempt.libpqMessage;
    // A refusal and a missing entry both read as a refused connection.
    if (SaysSystemError(message, ECONNREFUSED) || SaysSystemError(message, ENOENT)) {
        return RuntimeError(dberr::CantReach,
                            cannot + "the connection was refused (is the server running?).");
    }
    // The lookup's code is recovered by matching each code's words in libpq's message.
    for (const int code : {EAI_NONAME, EAI_NODATA, EAI_AGAIN, EAI_FAIL}) {
        if (SaysLookupError(message, code)) {
            return RuntimeError(dberr::CantReach, cannot + LookupErrorText("the host name", code));
        }
    }
    if (SaysSystemError(message, ETIMEDOUT)) {
        return RuntimeError(dberr::CantReach, cannot + "no answer within " +
                                                  DurationText(connectTimeoutSeconds * 1000) + ".");
    }
    // Otherwise libpq's own words are given, without their framing.
    return RuntimeError(dberr::CantReach, cannot + CoreOf(message) + ".");
}

// A state beginning "08" or "57P" counts. "57014" does not, as its third character is '0'.
bool MeansConnectionLost(const std::string& sqlState) {
    return sqlState.rfind("08", 0) == 0 || sqlState.rfind("57P", 0) == 0;
}

// Example: state 42P01 with relation "rpt" ... gives: no such table: rpt, on the database server
// db1 (...). Without a quoted name, the server's words stand in. Specific states are tried before
// the connection-class test.
RuntimeError StatementFailure(const ServerPlace& place, const std::string& sqlState,
                              const std::string& message, int statementTimeoutMs) {
    const std::string where = ", on " + place.Text() + ".";
    const std::string said = CoreOf(message);
    if (sqlState == "42P01") {
        const std::string table = QuotedAfter(message, "relation");
        return RuntimeError(dberr::StatementFailed,
                            "no such table: " + (table.empty() ? said : table) + where);
    }
    // The time given is the statement timeout passed in, 4000 ms by default.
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
    // Such states report a lost connection with ConnectionFailed, not a failed statement.
    if (MeansConnectionLost(sqlState)) {
        return ConnectionLost(place, message);
    }
    return RuntimeError(dberr::StatementFailed, said + where);
}

RuntimeError ConnectionLost(const ServerPlace& place, const std::string& message) {
    return RuntimeError(dberr::ConnectionFailed, "The connection to " + place.Text() +
                                                     " was lost (" + CoreOf(message) + ").");
}

// waitedMs is the wait that ran out, e.g. 5000 gives "... gave no answer within"
// DurationText(5000).
RuntimeError NoAnswer(const ServerPlace& place, int waitedMs) {
    return RuntimeError(dberr::TookTooLong, Capitalised(place.Text()) + " gave no answer within " +
                                                DurationText(waitedMs) + ".");
}

// A rollback forced by a lost connection keeps ConnectionFailed, so callers can tell it from a
// statement's failure.
RuntimeError TransactionRolledBack(const ServerPlace& place, bool connectionLost) {
    if (connectionLost) {
        return RuntimeError(dberr::ConnectionFailed,
                            "The transaction was rolled back when the connection to " +
                                place.Text() + " was lost, so nothing of it was stored.");
    }
    return RuntimeError(dberr::StatementFailed,
                        "The transaction was rolled back when a statement in it failed, so "
                        "nothing of it was stored, on " +
                            place.Text() + ".");
}

namespace {

// Only one trailing full stop is removed, so the clause appended after it continues the sentence.
std::string WithoutFullStop(std::string text) {
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

}  // namespace

// Keeps the cause's number. Example: "The connection to ... was lost (x)." becomes "The connection
// to ... was lost (x) after the commit was sent, so ...".
OutcomeUnknown CommitOutcomeUnknown(const RuntimeError& cause) {
    return OutcomeUnknown(cause.number(),
                          WithoutFullStop(cause.description()) +
                              " after the commit was sent, so the transaction's work may or may "
                              "not have been stored.");
}

// The same as for a commit, for a single change, adding a sentence that tells the user to restart
// to see what was stored.
OutcomeUnknown UnknownOutcome(const RuntimeError& cause) {
    return OutcomeUnknown(cause.number(),
                          WithoutFullStop(cause.description()) +
                              " after the change was sent, so it may or may not have been stored. "
                              "Start the program again to see what the database holds.");
}

}  // namespace tarnbeck::db
