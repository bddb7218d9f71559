// The Windows build of the core on the registry it was written for: Wine's implementation of
// the registry API, in a Wine prefix of this test's own. Runs as one ctest test, so that the
// prefix is made once (a Wine start that makes one takes seconds).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileRegistryStore.h"
#include "platform/Windows874.h"

namespace tarnbeck {
namespace {

constexpr RegHandle HKCU = HKEY_CURRENT_USER_HANDLE;
const std::string kAccount = "Software\\Kavenda\\Account";

struct Finished {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// A Wine prefix in a temporary folder, with what the test needs of it: the Thai ANSI code
// page (from a Thai locale; Wine needs no system locale for it), no debug output, no offer
// to install Mono or Gecko, and no display. Wine refuses a prefix that belongs to another
// user (the superuser's included), so it is made here by the user that runs Wine. Wine's
// server keeps its socket in a folder under $TMPDIR that outlives it: that goes into the
// temporary folder as well, as does the home folder, so that nothing is left elsewhere.
class WinePrefix {
  public:
    WinePrefix() {
        environment_ = QProcessEnvironment::systemEnvironment();
        for (const char* folder : {"home", "tmp"}) {
            QDir().mkpath(dir_.filePath(QString::fromLatin1(folder)));
        }
        environment_.insert(QStringLiteral("WINEPREFIX"), dir_.filePath(QStringLiteral("prefix")));
        environment_.insert(QStringLiteral("HOME"), dir_.filePath(QStringLiteral("home")));
        environment_.insert(QStringLiteral("TMPDIR"), dir_.filePath(QStringLiteral("tmp")));
        environment_.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        environment_.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
        environment_.insert(QStringLiteral("LC_ALL"), QStringLiteral("th_TH.UTF-8"));
        environment_.remove(QStringLiteral("DISPLAY"));
        environment_.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    ~WinePrefix() {
        // The prefix's server outlives its last program for a while: end it before the
        // folder goes.
        Start(QStringLiteral(TARNBECK_WINESERVER), {QStringLiteral("-k")});
    }

    // Runs a Windows program under Wine and waits for it.
    Finished Program(const QString& program, const QStringList& arguments) const {
        return Start(QStringLiteral(TARNBECK_WINE64), QStringList{program} + arguments);
    }

    QString Folder() const { return dir_.path(); }

    // The name Windows programs know a file of this folder by: Wine's drive Z: is "/".
    static QString WindowsPath(const QString& path) {
        return QStringLiteral("Z:") + QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
    }

  private:
    Finished Start(const QString& program, const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(environment_);
        process.start(program, arguments);
        Finished run;
        if (process.waitForFinished(240000) && process.exitStatus() == QProcess::NormalExit) {
            run.exitCode = process.exitCode();
        } else {
            process.kill();
            process.waitForFinished();
        }
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }

    QTemporaryDir dir_;
    QProcessEnvironment environment_;
};

class WineRegistryTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { wine = std::make_unique<WinePrefix>(); }
    static void TearDownTestSuite() { wine.reset(); }

    static std::unique_ptr<WinePrefix> wine;
};
std::unique_ptr<WinePrefix> WineRegistryTest::wine;

TEST_F(WineRegistryTest, TheWin32StoreKeepsTheRegistrysContractAndTheCoreItsTests) {
    const Finished run =
        wine->Program(QStringLiteral(TARNBECK_WINDOWS_TESTS), {QStringLiteral("--gtest_brief=1")});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("[  PASSED  ]")) << run.out.toStdString();
}

// --- The registry editor's files, both ways.

std::string Hex(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toHex().toStdString();
}

struct Value {
    std::string name;  // Windows-874 bytes, as the store takes them
    std::string data;
};

// What the file store reads from `hive` for each name, as the probe prints what the Win32
// store reads: "rc:hex" with the terminator, space-separated.
std::string ReadByFileStore(const QString& hive, const std::vector<Value>& values) {
    FileRegistryStore store(hive.toStdString());
    RegHandle key = 0;
    const std::int32_t opened = store.OpenKey(HKCU, kAccount, KEY_READ_ACCESS, key);
    std::string line;
    for (const Value& value : values) {
        std::string buffer;
        std::uint32_t size = 4096;
        const std::int32_t rc =
            opened != 0 ? opened : store.QueryValue(key, value.name, buffer, size);
        line += (line.empty() ? "" : " ") + std::to_string(rc) + ":" + (rc == 0 ? Hex(buffer) : "");
    }
    if (opened == 0) {
        store.CloseKey(key);
    }
    return line;
}

std::string Expected(const std::vector<Value>& values) {
    std::string line;
    for (const Value& value : values) {
        line += (line.empty() ? "0:" : " 0:") + Hex(value.data + '\0');
    }
    return line;
}

std::int32_t SetByFileStore(const QString& hive, const Value& value) {
    FileRegistryStore store(hive.toStdString());
    RegHandle key = 0;
    std::int32_t rc = store.CreateKey(HKCU, kAccount, key);
    if (rc == 0) {
        rc = store.SetStringValue(key, value.name, value.data);
        store.CloseKey(key);
    }
    return rc;
}

TEST_F(WineRegistryTest, TheRegistryEditorAndTheFileStoreReadEachOthersFiles) {
    const auto thai = [](const char* utf8) { return Utf8ToWindows874(utf8); };
    std::vector<Value> values = {
        {"Common", "C:\\Kavenda\\Common \"main\""},
        {"Lang", "TH"},
        {"Server", thai("เครื่อง-๑")},
        {"Empty", ""},
        {"", thai("ค่าเริ่มต้น")},
        {thai("ภาษา"), thai("ไทย")},
        {"Long", std::string(254, 'x')},
    };

    // The Win32 store writes the key and the registry editor exports it (version 5, UTF-16):
    // the file store reads every value of that export as the registry holds it.
    const QString exported = wine->Folder() + QStringLiteral("/exported.reg");
    QStringList write = {QStringLiteral("export"), QString::fromStdString(kAccount),
                         WinePrefix::WindowsPath(exported)};
    for (const Value& value : values) {
        write << QString::fromStdString(Hex(value.name) + "=" + Hex(value.data));
    }
    const Finished exporting = wine->Program(QStringLiteral(TARNBECK_REGPROBE), write);
    ASSERT_EQ(exporting.exitCode, 0) << exporting.err.toStdString();
    ASSERT_TRUE(QFile::exists(exported));
    EXPECT_EQ(ReadByFileStore(exported, values), Expected(values));

    // The other way, from every form the file store writes: a change the file store made
    // to that export, to a REGEDIT4 file in the code page as Windows writes it, and a hive
    // of the program's own (UTF-8, which the editor reads in the code page: no Thai in quotes).
    // A text with line breaks goes into each of them in its byte form, hex(1).
    const Value changed = {"Server", thai("เครื่องใหม่")};
    const Value added = {thai("ใหม่"), "C:\\New \"one\""};
    const Value multiLine = {"Lines", thai("หนึ่ง\r\ntwo\n")};
    for (const Value& value : {changed, added, multiLine}) {
        ASSERT_EQ(SetByFileStore(exported, value), 0);
    }

    const QString windows874 = wine->Folder() + QStringLiteral("/windows874.reg");
    const std::string windowsMade =
        thai(
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Kavenda\\Account]\r\n\"Common\"=\"C:\\\\"
            "Kavenda\\\\Common \\\"main\\\"\"\r\n\"Lang\"=\"TH\"\r\n\"Server\"=\"เครื่อง-๑\"\r\n"
            "\"Empty\"=\"\"\r\n@=\"ค่าเริ่มต้น\"\r\n\"ภาษา\"=\"ไทย\"\r\n\"Long\"=\"") +
        std::string(254, 'x') + "\"\r\n\r\n";
    QFile file(windows874);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(windowsMade.data(), static_cast<qint64>(windowsMade.size()));
    file.close();
    for (const Value& value : {changed, added, multiLine}) {
        ASSERT_EQ(SetByFileStore(windows874, value), 0);
    }

    const QString own = wine->Folder() + QStringLiteral("/own.reg");
    // Its texts with line breaks are in their byte form, in the code page: Thai arrives.
    std::vector<Value> ownValues = {multiLine};
    for (const Value& value : values) {
        if (value.name == "Common" || value.name == "Lang" || value.name == "Empty" ||
            value.name == "Long") {
            ownValues.push_back(value);
        }
    }
    for (const Value& value : ownValues) {
        ASSERT_EQ(SetByFileStore(own, value), 0);
    }
    ASSERT_EQ(ReadByFileStore(own, ownValues), Expected(ownValues));

    std::vector<Value> after = values;
    after[2] = changed;
    after.push_back(added);
    after.push_back(multiLine);
    QStringList names;
    for (const Value& value : after) {
        names << QString::fromStdString(Hex(value.name));
    }
    const Finished importing =
        wine->Program(QStringLiteral(TARNBECK_REGPROBE),
                      {QStringLiteral("import"), QString::fromStdString(kAccount),
                       names.join(QLatin1Char(',')), WinePrefix::WindowsPath(exported),
                       WinePrefix::WindowsPath(windows874), WinePrefix::WindowsPath(own)});
    EXPECT_EQ(importing.exitCode, 0) << importing.err.toStdString();
    const QList<QByteArray> lines = importing.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3) << importing.out.toStdString();
    EXPECT_EQ(lines[0].trimmed().toStdString(), Expected(after)) << "the changed export";
    EXPECT_EQ(lines[0].trimmed().toStdString(), ReadByFileStore(exported, after));
    EXPECT_EQ(lines[1].trimmed().toStdString(), Expected(after)) << "REGEDIT4 in the code page";
    // The program's own hive holds only those values; the others are missing alike.
    EXPECT_EQ(lines[2].trimmed().toStdString(), ReadByFileStore(own, after)) << "the own hive";
}

}  // namespace
}  // namespace tarnbeck
