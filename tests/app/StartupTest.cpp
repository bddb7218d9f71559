// Start-up: the account key laid down on first run, the settings read on later runs, the
// repairs of an empty "Common" or "Server", and the paths derived from "Common".

#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <map>

#include "app/ACClnt01.h"
#include "platform/WinReg.h"
#include "tests/fixtures/MessageRecorder.h"
#include "tests/fixtures/TempWorkspace.h"

namespace tarnbeck {
namespace {

const std::string kKey = AccountKey.toStdString();
const QString kProgramFolder = QStringLiteral("/opt/tarnbeck");
const QString kComputer = QStringLiteral("PC-FRONTDESK-01");  // 15 characters

// The values under the account key, read from the hive file as a person would read it.
std::map<std::string, std::string> AccountValues(const testing::TempWorkspace& workspace) {
    std::map<std::string, std::string> values;
    const QStringList lines =
        QString::fromUtf8(workspace.readFile(QStringLiteral("registry.reg"))).split(u'\n');
    bool inAccount = false;
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(u'[')) {
            inAccount = line.compare(u'[' + AccountKey + u']', Qt::CaseInsensitive) == 0;
        } else if (inAccount && line.startsWith(u'"')) {
            const QString name = line.section(u'"', 1, 1);
            values[name.toStdString()] = WinReg::GetStringValue(kKey, name.toStdString());
        }
    }
    return values;
}

class StartupTest : public ::testing::Test {
  protected:
    std::unique_ptr<ACClnt01> Start() {
        WindowServices services = WindowServices::Default();
        services.programFolder = kProgramFolder;
        services.computerName = [] { return kComputer; };
        return std::make_unique<ACClnt01>(services);
    }

    testing::TempWorkspace workspace;
    testing::MessageRecorder messages;
};

TEST_F(StartupTest, FirstRunLaysDownExactlyTheFirstRunValues) {
    auto window = Start();
    const std::map<std::string, std::string> expected{
        {"Default", "40000000000000000000"},
        {"Company", "01"},
        {"Application", "/opt/tarnbeck"},
        {"Backup", "/opt/tarnbeck/Backup"},
        {"Down", "0"},
        {"Lang", "TH"},
        {"Server", kComputer.toStdString()},
        {"Common", "/opt/tarnbeck"},
    };
    EXPECT_EQ(AccountValues(workspace), expected);
    EXPECT_EQ(window->settings().CommonPath, kProgramFolder);
    EXPECT_EQ(window->settings().LangCode, QStringLiteral("TH"));
    EXPECT_EQ(window->txtip[1]->text(), kComputer);
    EXPECT_EQ(window->settings().SkinPath, QStringLiteral("/opt/tarnbeck/Skin/Msgbox/"));
    EXPECT_EQ(window->settings().AdminFile, QStringLiteral("/opt/tarnbeck/Adma.dat"));
}

struct LaterRunCase {
    const char* what;
    std::map<std::string, std::string> stored;  // the key exists with these values
    std::map<std::string, std::string> after;   // what it holds after start-up
    QString langCode;
    QString serverBox;
    QString commonPath;
};

TEST_F(StartupTest, LaterRunsReadTheSettingsAndRepairOnlyEmptyCommonAndServer) {
    const std::string common = workspace.commonPath().toStdString();
    const std::map<std::string, std::string> base{
        {"Lang", "EN"}, {"Server", "SRV"}, {"Common", common}};
    auto with = [&](std::map<std::string, std::string> changes) {
        std::map<std::string, std::string> values = base;
        for (auto& [name, value] : changes) {
            if (value == "<missing>") {
                values.erase(name);
            } else {
                values[name] = value;
            }
        }
        return values;
    };
    const LaterRunCase cases[] = {
        {"all present", base, base, "EN", "SRV", workspace.commonPath()},
        {"no Common", with({{"Common", "<missing>"}}), with({{"Common", "/opt/tarnbeck"}}), "EN",
         "SRV", kProgramFolder},
        {"empty Server", with({{"Server", ""}}), with({{"Server", kComputer.toStdString()}}), "EN",
         kComputer, workspace.commonPath()},
        {"no Server", with({{"Server", "<missing>"}}), with({{"Server", kComputer.toStdString()}}),
         "EN", kComputer, workspace.commonPath()},
        {"no Lang", with({{"Lang", "<missing>"}}), with({{"Lang", "<missing>"}}), "", "SRV",
         workspace.commonPath()},
        {"small-letter Lang", with({{"Lang", "en"}}), with({{"Lang", "en"}}), "en", "SRV",
         workspace.commonPath()},
    };
    for (const LaterRunCase& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(workspace.hivePath());
        ASSERT_TRUE(WinReg::CreateKey(kKey));
        for (const auto& [name, value] : c.stored) {
            ASSERT_TRUE(WinReg::SetStringValue(kKey, name, value));
        }
        auto window = Start();
        EXPECT_EQ(AccountValues(workspace), c.after);
        EXPECT_EQ(window->settings().LangCode, c.langCode);
        EXPECT_EQ(window->txtip[1]->text(), c.serverBox);
        EXPECT_EQ(window->settings().CommonPath, c.commonPath);
    }
}

TEST_F(StartupTest, CommonIsUsedAsStoredSoATrailingSeparatorDoubles) {
    ASSERT_TRUE(WinReg::CreateKey(kKey));
    ASSERT_TRUE(WinReg::SetStringValue(kKey, "Common", "/srv/kavenda/"));
    auto window = Start();
    EXPECT_EQ(window->settings().SkinPath, QStringLiteral("/srv/kavenda//Skin/Msgbox/"));
    EXPECT_EQ(window->settings().AdminFile, QStringLiteral("/srv/kavenda//Adma.dat"));
}

TEST_F(StartupTest, AnUnusableRegistryStillOpensTheWindowOnTheProgramFolder) {
    // A hive that can't be parsed: nothing is read or repaired, and it stays as it was; the
    // shared files are looked for in the program's own folder, never at the root.
    const QByteArray garbage("this is not a registry file\n\x01\x02");
    workspace.writeFile(QStringLiteral("registry.reg"), garbage);
    auto window = Start();
    EXPECT_EQ(workspace.readFile(QStringLiteral("registry.reg")), garbage);
    EXPECT_EQ(window->settings().CommonPath, kProgramFolder);
    EXPECT_EQ(window->txtip[1]->text(), kComputer);
    EXPECT_EQ(window->settings().SkinPath, QStringLiteral("/opt/tarnbeck/Skin/Msgbox/"));
    EXPECT_EQ(window->settings().AdminFile, QStringLiteral("/opt/tarnbeck/Adma.dat"));
}

}  // namespace
}  // namespace tarnbeck
