// The account key's settings without a window: the first-run key, the defaults written
// only where a value is missing or empty, and the two rules that protect stored settings
// (a value that can't be read is never overwritten; text the code page can't hold is never
// stored with "?").

#include "app/AccountSettings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <functional>
#include <map>
#include <string>

#include "platform/WinReg.h"
#include "tests/fixtures/TempWorkspace.h"

namespace tarnbeck {
namespace {

const std::string kKey = AccountKey.toStdString();
const QString kFolder = QStringLiteral("/opt/tarnbeck");
const QString kComputer = QStringLiteral("PC-01");

class AccountSettingsTest : public ::testing::Test {
  protected:
    AccountSettings Account(const QString& folder = kFolder,
                            const QString& computer = kComputer) const {
        return AccountSettings({folder, computer, QStringLiteral("40000000000000000000")});
    }
    QByteArray Hive() const { return workspace.readFile(QStringLiteral("registry.reg")); }
    void StoreKey(const std::map<std::string, std::string>& values) const {
        ASSERT_TRUE(WinReg::CreateKey(kKey));
        for (const auto& [name, data] : values) {
            ASSERT_TRUE(WinReg::SetStringValue(kKey, name, data));
        }
    }
    // Whether `name` is stored at all (as opposed to stored empty).
    static bool Stored(const char* name) {
        WinReg::GetStringValue(kKey, name);
        return WinReg::LastRegistryResult() == 0;
    }

    testing::TempWorkspace workspace;
};

TEST_F(AccountSettingsTest, FirstRunLaysDownTheWholeKeyAndReadsItBack) {
    const AccountSettings account = Account();
    account.LayDownWhenMissing();
    const std::map<std::string, std::string> expected{
        {"Default", "40000000000000000000"},
        {"Company", "01"},
        {"Application", "/opt/tarnbeck"},
        {"Backup", "/opt/tarnbeck/Backup"},
        {"Down", "0"},
        {"Lang", "TH"},
        {"Server", "PC-01"},
        {"Common", "/opt/tarnbeck"},
    };
    for (const auto& [name, data] : expected) {
        EXPECT_EQ(WinReg::GetStringValue(kKey, name), data) << name;
    }
    const QByteArray laidDown = Hive();
    EXPECT_EQ(account.ReadCommonPath(), kFolder);
    EXPECT_EQ(account.ReadLangCode(), QStringLiteral("TH"));
    EXPECT_EQ(account.ReadServerName(), kComputer);
    // A key that is there is left alone.
    account.LayDownWhenMissing();
    EXPECT_EQ(Hive(), laidDown);
}

// Text the code page can't hold is never written with "?": on the first run from such a
// folder, or on a computer with such a name, those values stay out of the key and the real
// text serves for the run.
TEST_F(AccountSettingsTest, FirstRunLeavesOutWhatTheCodePageCannotHold) {
    const QString folder = QStringLiteral("/home/zoë/tarnbeck");
    const QString computer = QStringLiteral("pc-日本");
    const AccountSettings account = Account(folder, computer);
    account.LayDownWhenMissing();
    for (const char* name : {"Application", "Backup", "Common", "Server"}) {
        EXPECT_FALSE(Stored(name)) << name;
    }
    for (const char* name : {"Default", "Company", "Down", "Lang"}) {
        EXPECT_TRUE(Stored(name)) << name;
    }
    EXPECT_FALSE(Hive().contains('?'));
    EXPECT_EQ(account.ReadCommonPath(), folder);
    EXPECT_EQ(account.ReadServerName(), computer);
    EXPECT_FALSE(Hive().contains('?'));
}

// A value that exists but can't be read (here: longer than the 255-byte read limit) is
// never overwritten with a default; the default serves for this run only.
TEST_F(AccountSettingsTest, AValueTooLongToReadIsNeverOverwritten) {
    const std::string longFolder = "/srv/" + std::string(300, 'f');
    const std::string longServer = std::string(260, 's');
    struct Case {
        const char* what;
        std::map<std::string, std::string> stored;
        QString common;
        QString server;
    } cases[] = {
        {"Common", {{"Common", longFolder}, {"Server", "SRV"}}, kFolder, QStringLiteral("SRV")},
        {"Server", {{"Common", "/srv"}, {"Server", longServer}}, QStringLiteral("/srv"), kComputer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(workspace.hivePath());
        StoreKey(c.stored);
        const QByteArray before = Hive();
        const AccountSettings account = Account();
        account.LayDownWhenMissing();
        EXPECT_EQ(account.ReadCommonPath(), c.common);
        EXPECT_EQ(account.ReadServerName(), c.server);
        EXPECT_EQ(Hive(), before);
    }
}

// Missing and empty values are repaired; the registry's failures are not shown.
TEST_F(AccountSettingsTest, MissingOrEmptyCommonAndServerAreWrittenWithTheDefaults) {
    StoreKey({{"Common", ""}, {"Lang", "EN"}});
    const AccountSettings account = Account();
    EXPECT_EQ(account.ReadCommonPath(), kFolder);
    EXPECT_EQ(account.ReadServerName(), kComputer);
    EXPECT_EQ(WinReg::GetStringValue(kKey, "Common"), "/opt/tarnbeck");
    EXPECT_EQ(WinReg::GetStringValue(kKey, "Server"), "PC-01");
    EXPECT_EQ(account.ReadLangCode(), QStringLiteral("EN"));
}

// A hive that is garbage, binary, a folder or too large can't be read or written: nothing
// is written, it stays as it was, and the program's own folder serves as "Common" (never
// the file system's root).
TEST_F(AccountSettingsTest, AnUnusableHiveIsLeftAloneAndTheProgramFolderServes) {
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"garbage",
         [&] { workspace.writeFile(QStringLiteral("registry.reg"), "not a registry\n"); }},
        {"binary",
         [&] {
             workspace.writeFile(QStringLiteral("registry.reg"),
                                 QByteArray("REGEDIT4\n\n\xff\xfe\x00\x01", 14));
         }},
        {"folder", [&] { ASSERT_TRUE(QDir().mkpath(workspace.hivePath())); }},
        {"too large",
         [&] {
             QFile file(workspace.hivePath());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_TRUE(file.resize(qint64(200) * 1024 * 1024));  // sparse: no disk used
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(workspace.hivePath());
        QDir(workspace.hivePath()).removeRecursively();
        c.make();
        const QFileInfo before(workspace.hivePath());
        const QByteArray bytes = before.isFile() && before.size() < 4096 ? Hive() : QByteArray();
        const AccountSettings account = Account();
        account.LayDownWhenMissing();
        EXPECT_EQ(account.ReadCommonPath(), kFolder);
        EXPECT_EQ(account.ReadServerName(), kComputer);
        EXPECT_EQ(account.ReadLangCode(), QString());
        const QFileInfo after(workspace.hivePath());
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.size(), before.size());
        if (!bytes.isEmpty()) {
            EXPECT_EQ(Hive(), bytes);
        }
    }
}

TEST_F(AccountSettingsTest, CharactersOutsideTheCodePageAreNamedOnceEach) {
    struct Case {
        QString text;
        QString outside;
    } cases[] = {
        {QStringLiteral("SRV-ไทย 01"), QString()},
        {QStringLiteral("Zoë-SRV"), QStringLiteral("ë")},
        {QStringLiteral("ëaëb日"), QStringLiteral("ë日")},
        {QStringLiteral("pc-\U0001F600"), QStringLiteral("\U0001F600")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AccountSettings::CharactersOutsideCodePage(c.text), c.outside)
            << c.text.toStdString();
    }
}

}  // namespace
}  // namespace tarnbeck
