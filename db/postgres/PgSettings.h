#pragma once

#include <QString>
#include <string>
#include <vector>

namespace tarnbeck::db {

// What the program connects to a database server with: the keywords and values of a
// PostgreSQL connection string (URI or key=value, as libpq takes them), with
// client_encoding UTF8 always (the program reads and writes UTF-8 text) and the
// application name "tarnbeck" unless the string names one. Passwords, the password file,
// service files, libpq's environment and TLS settings pass through unchanged; the
// connection applies the timeouts (see PgConnection).
struct PgSettings {
    std::vector<std::string> keywords;
    std::vector<std::string> values;

    // Throws RuntimeError 14 when the text is no connection string, or a URI that libpq
    // would read otherwise than meant, taking a piece of a password for a host, port,
    // database or user name (an unescaped "@", "/" or "?" in the password); the
    // description never repeats the text itself, which may hold a password.
    static PgSettings Parse(const QString& connectionString);

    // The value of a keyword, or empty.
    std::string Value(const std::string& keyword) const;
    // Sets a keyword's value, adding the keyword when it is not there.
    void Set(const std::string& keyword, const std::string& value);
};

// The connection string with every password replaced by "***", the rest exactly as
// written: the password of a URI's user part, and "password" / "sslpassword" in the URI's
// query (keys with %XX escapes too) or in key=value form (quoted values included). Where
// an unescaped "@" or "?" makes libpq read a password otherwise than meant, both readings
// are masked. libpq's own reading of the result is checked: should it differ from the
// original's in anything but the passwords, the options libpq read are shown as key=value
// pairs instead. Of text libpq cannot read, nothing after a password's start is shown.
QString MaskPassword(const QString& connectionString);

}  // namespace tarnbeck::db
