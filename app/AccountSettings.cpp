#include "app/AccountSettings.h"

#include <QDir>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/AnsiText.h"
#include "platform/RegistryStore.h"
#include "platform/RuntimeError.h"
#include "platform/WinReg.h"

namespace tarnbeck {

namespace {

const std::string& Key() {
    static const std::string key = AccountKey.toStdString();
    return key;
}

// A value as read, and whether a default may be written over it: only when it is missing
// or holds the empty text, never when it exists but could not be read.
struct ReadValue {
    QString text;
    bool missingOrEmpty = false;
};

ReadValue Read(const char* name) {
    ReadValue value;
    value.text = QString::fromStdString(WinReg::GetStringValue(Key(), name));
    const std::int32_t rc = WinReg::LastRegistryResult();
    value.missingOrEmpty =
        value.text.isEmpty() && (rc == regresult::Success || rc == regresult::FileNotFound);
    return value;
}

bool Write(const char* name, const QString& data) {
    return WinReg::SetStringValue(Key(), name, data.toStdString());
}

}  // namespace

void AccountSettings::LayDownWhenMissing() const {
    if (WinReg::KeyExists(Key())) {
        return;
    }
    const QString folder = machine_.programFolder;
    const std::pair<const char*, QString> firstRun[] = {
        {"Default", machine_.defaultCode},
        {"Company", QStringLiteral("01")},
        {"Application", folder},
        {"Backup", folder + QDir::separator() + QStringLiteral("Backup")},
        {"Down", QStringLiteral("0")},
        {"Lang", QStringLiteral("TH")},
        {"Server", machine_.computerName},
        // Written with the rest, so that the key is whole from the first write on.
        {"Common", folder},
    };
    std::vector<std::pair<std::string, std::string>> values;
    for (const auto& [name, data] : firstRun) {
        // A value the code page can't hold is left out rather than stored with "?"; the
        // program then works from the real text for this run.
        if (FitsAnsi(data)) {
            values.emplace_back(name, data.toStdString());
        }
    }
    WinReg::CreateKeyWithValues(Key(), values);
}

QString AccountSettings::ReadCommonPath() const {
    ReadValue common = Read("Common");
    if (common.missingOrEmpty && Write("Common", machine_.programFolder)) {
        common = Read("Common");
    }
    // Never the file system's root: without a usable "Common" the program's own folder
    // serves for this run.
    return common.text.isEmpty() ? machine_.programFolder : common.text;
}

QString AccountSettings::ReadLangCode() const {
    return Read("Lang").text;
}

QString AccountSettings::ReadServerName() const {
    const ReadValue server = Read("Server");
    if (!server.text.isEmpty()) {
        return server.text;
    }
    if (server.missingOrEmpty) {
        Write("Server", machine_.computerName);
    }
    return machine_.computerName;
}

QString AccountSettings::ReadDatabaseConnection() {
    const ReadValue database = Read("Database");
    if (database.text.isEmpty() && WinReg::LastRegistryResult() == regresult::MoreData) {
        throw RuntimeError(regresult::MoreData,
                           "The account key's value \"Database\" is longer than the registry "
                           "can read (255 bytes), so the database it names is not known.");
    }
    return database.text;
}

bool AccountSettings::SaveServerName(const QString& name) {
    return Write("Server", name);
}

bool AccountSettings::HoldsLineBreakOrNul(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c.isNull();
    });
}

QString AccountSettings::CharactersOutsideCodePage(const QString& text) {
    QString outside;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character beyond the first 65,536 takes two places; it is kept whole.
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        if (!FitsAnsi(character) && !outside.contains(character)) {
            outside += character;
        }
        i += length - 1;
    }
    return outside;
}

}  // namespace tarnbeck
