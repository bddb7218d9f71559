#pragma once

#include <QString>

namespace tarnbeck {

// The per-user registry key that holds the settings of the whole site system.
inline const QString AccountKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Kavenda\\Account");

// The settings this program keeps under the account key. It lays the key down on the first
// run, reads "Common", "Lang" and "Server", writes a default where a value is missing or
// empty, and saves "Server". Registry failures are never shown. Two rules protect what the
// operator stored: a value that exists but can't be read (too long, a hive that can't be
// parsed) is never overwritten, and text the registry's code page can't hold is never
// stored with "?" in its place. Where either rule keeps a default from being written, the
// default is used for this run only.
class AccountSettings {
  public:
    // What the first-run values and the defaults are made of.
    struct Machine {
        QString programFolder;  // without a trailing separator
        QString computerName;   // empty when unknown
        QString defaultCode;    // the "Default" value of a new key
    };

    explicit AccountSettings(Machine machine) : machine_(std::move(machine)) {}

    // When the key is missing, creates it with its first-run values in one change of the
    // registry, so that an interruption leaves no key or the whole key.
    void LayDownWhenMissing() const;

    // The folder of the shared files: "Common", or the program's own folder (written
    // there when the value is missing or empty).
    QString ReadCommonPath() const;
    // "Lang" as stored; empty when missing or unreadable.
    QString ReadLangCode() const;
    // "Server", or the computer's name (written there when the value is missing or empty).
    QString ReadServerName() const;

    // "Database": empty for the encrypted file in Common, or the connection string of a
    // database server. A value that exists but is longer than the registry's read limit
    // throws RuntimeError (234) rather than quietly sending the program to the file.
    static QString ReadDatabaseConnection();

    // Stores the server's name as "Server"; false when the registry refused it.
    static bool SaveServerName(const QString& name);

    // The characters of `text` that the registry's code page (Windows-874) can't hold, each
    // once, in order of appearance; empty when every character fits.
    static QString CharactersOutsideCodePage(const QString& text);

    // The longest text a read gives back whole (the read limit is 255 bytes, terminator
    // included, and the code page has one byte per character): a longer one is stored but
    // reads back as missing.
    static constexpr qsizetype LongestReadableText = 254;

    // Whether `text` holds a line break or NUL: a NUL ends a registry text for its readers,
    // and neither belongs in a computer's name.
    static bool HoldsLineBreakOrNul(const QString& text);

  private:
    Machine machine_;
};

}  // namespace tarnbeck
