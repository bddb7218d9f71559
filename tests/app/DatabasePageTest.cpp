// The Database page: the shared database opened at start-up (data location and company
// list), the boxes of a failed open, the save of the data location and server name, and the
// data staying writable for the site's other programs when a fill fails. The tests run on
// every engine (the encrypted file and the server); a few are about the file alone.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>

#include "app/ACClnt01.h"
#include "app/PictureBox.h"
#include "platform/MessageBox.h"
#include "platform/WinReg.h"
#include "tests/fixtures/FileChecks.h"
#include "tests/fixtures/MessageRecorder.h"
#include "tests/fixtures/TempWorkspace.h"
#include "tests/fixtures/db/Engines.h"
#include "tests/fixtures/db/TestDatabase.h"

namespace tarnbeck {
namespace {

using testing::Engine;
using testing::TestDatabase;
using testing::TestStore;

const std::string kKey = AccountKey.toStdString();
const QString kTitle = QStringLiteral("Error messege  [COM_PATH]");

// A workspace whose account key points the program at a database of one engine.
struct Site {
    testing::TempWorkspace workspace;
    std::unique_ptr<TestStore> store;

    explicit Site(const Engine& engine) : store(engine.make(workspace)) { Register(); }

    // Writes the account key: Common, the old server name, and "Database" when the
    // engine needs one (missing for the file, as on every site so far).
    void Register(const QString& common = {}) const {
        EXPECT_TRUE(WinReg::CreateKey(kKey));
        const QString folder = common.isEmpty() ? workspace.commonPath() : common;
        EXPECT_TRUE(WinReg::SetStringValue(kKey, "Common", folder.toStdString()));
        EXPECT_TRUE(WinReg::SetStringValue(kKey, "Server", "SRV-OLD"));
        if (!store->databaseSetting().isEmpty()) {
            EXPECT_TRUE(
                WinReg::SetStringValue(kKey, "Database", store->databaseSetting().toStdString()));
        }
    }
};

class DatabasePageBase {
  protected:
    std::unique_ptr<ACClnt01> Start() {
        WindowServices services = WindowServices::Default();
        services.computerName = [] { return QStringLiteral("PC-TEST"); };
        auto window = std::make_unique<ACClnt01>(services);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    // Types into a box as the operator does; text the test keyboard can't type is inserted
    // as an input method would.
    static void Type(QLineEdit* box, const QString& text) {
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) {
            return c.unicode() >= 32 && c.unicode() < 127;
        });
        if (ascii) {
            QTest::keyClicks(box, text);
        } else {
            box->insert(text);
        }
    }

    // Fills the page's two boxes and clicks the save picture.
    static void Save(ACClnt01& window, const QString& path, const QString& server) {
        Type(window.txtip[0], path);
        Type(window.txtip[1], server);
        QTest::mouseClick(window.PicCtrl[1], Qt::LeftButton);
    }

    static QStringList Companies(const ACClnt01& window) {
        QStringList entries;
        for (int i = 0; i < window.cmb1->count(); ++i) {
            entries << window.cmb1->itemText(i);
        }
        return entries;
    }

    static QString Server() {
        return QString::fromStdString(WinReg::GetStringValue(kKey, "Server"));
    }

    void ExpectOneBox(const QString& prompt, const QString& title = kTitle) {
        ASSERT_EQ(messages.messages().size(), 1U);
        EXPECT_EQ(messages.messages()[0].prompt, prompt);
        EXPECT_EQ(messages.messages()[0].title, title);
        EXPECT_EQ(messages.messages()[0].style, MsgExclamation);
    }

    testing::MessageRecorder messages;
};

class DatabasePage : public DatabasePageBase, public ::testing::TestWithParam<Engine> {
  protected:
    Site site{GetParam()};
    TestStore& db = *site.store;

    // The box of a table the program reads that is not there, as each engine says it.
    QString NoSuchTable(const QString& table, const TestStore& store) const {
        if (GetParam().isFile()) {
            return QStringLiteral("1  no such table: %1, in the database file %2")
                .arg(table, store.location());
        }
        return QStringLiteral("1  no such table: %1, on %2.")
            .arg(table.toLower(), store.location());
    }
};

TEST_P(DatabasePage, StartupShowsTheFirstGatePathAndTheCompaniesInIdOrder) {
    db.addGate(QStringLiteral("/srv/first"));
    db.addGate(QStringLiteral("/srv/second"));
    db.addCompany(QStringLiteral("003"), QStringLiteral("Northgate"));
    db.addCompany(QStringLiteral("001"), QStringLiteral("บริษัท สยาม จำกัด"));
    db.addCompany(QStringLiteral("002"), QVariant());
    db.addCompany(QStringLiteral("00B"), QStringLiteral("upper case first"));
    db.addCompany(QStringLiteral("00a"), QStringLiteral("byte order"));

    auto window = Start();
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(window->txtip[0]->text(), QStringLiteral("/srv/first"));
    EXPECT_EQ(window->settings().DataPath, QStringLiteral("/srv/first"));
    EXPECT_EQ(Companies(*window),
              (QStringList{QStringLiteral("001 บริษัท สยาม จำกัด"), QStringLiteral("002 "),
                           QStringLiteral("003 Northgate"), QStringLiteral("00B upper case first"),
                           QStringLiteral("00a byte order")}));
    EXPECT_EQ(window->cmb1->currentIndex(), -1);
}

TEST_P(DatabasePage, StartupReportsEachFailedReadInOneBox) {
    struct Case {
        const char* what;
        std::function<void(TestStore&)> makeDatabase;
        QString missingTable;  // the box names it; empty: the prompt below
        QString prompt;        // empty: no box
        QString dataPath;
        int companies;
    };
    const Case cases[] = {
        {"Gate missing", [](TestStore& data) { data.exec(QStringLiteral("DROP TABLE Gate")); },
         QStringLiteral("Gate"), QString(), QString(), 0},
        {"Gate empty",
         [](TestStore& data) { data.addCompany(QStringLiteral("001"), QStringLiteral("A")); },
         QString(), QStringLiteral("3021  No current record."), QString(), 0},
        {"Null Path",
         [](TestStore& data) {
             data.addGate(QVariant());
             data.addCompany(QStringLiteral("001"), QStringLiteral("A"));
         },
         QString(), QStringLiteral("94  Invalid use of Null"), QString(), 0},
        {"Company missing",
         [](TestStore& data) {
             data.addGate(QStringLiteral("/srv/data"));
             data.exec(QStringLiteral("DROP TABLE Company"));
         },
         QStringLiteral("Company"), QString(), QStringLiteral("/srv/data"), 0},
        {"Company empty", [](TestStore& data) { data.addGate(QStringLiteral("/srv/data")); },
         QString(), QString(), QStringLiteral("/srv/data"), 0},
        {"all there",
         [](TestStore& data) {
             data.addGate(QStringLiteral("/srv/data"));
             data.addCompany(QStringLiteral("001"), QStringLiteral("A"));
         },
         QString(), QString(), QStringLiteral("/srv/data"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site own(GetParam());
        messages.clear();
        c.makeDatabase(*own.store);
        auto window = Start();
        if (!c.missingTable.isEmpty()) {
            ExpectOneBox(NoSuchTable(c.missingTable, *own.store));
        } else if (!c.prompt.isEmpty()) {
            ExpectOneBox(c.prompt);
        } else {
            EXPECT_TRUE(messages.messages().empty());
        }
        EXPECT_EQ(window->txtip[0]->text(), c.dataPath);
        EXPECT_EQ(window->settings().DataPath, c.dataPath);
        EXPECT_EQ(window->cmb1->count(), c.companies);
    }
}

TEST_P(DatabasePage, SaveStoresBothExactlyAsTypedAndClosesTheWindow) {
    struct Case {
        QString path;
        QString server;
    };
    const Case cases[] = {
        {QStringLiteral("/srv/new data"), QStringLiteral("SRV-02")},
        {QString(), QString()},
        // Quotes, semicolons and SQL are text like any other, stored as typed.
        {QStringLiteral("C:\\it's \"ours\"; DROP TABLE Gate; --"), QStringLiteral("เซิร์ฟเวอร์")},
        {QStringLiteral("'); DELETE FROM Gate WHERE ('1'='1 $1 ?1"), QStringLiteral("a;b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Site own(GetParam());
        own.store->addGate(QStringLiteral("/srv/first"));
        own.store->addGate(QStringLiteral("/srv/second"));
        auto window = Start();

        Save(*window, c.path, c.server);
        EXPECT_TRUE(messages.messages().empty());
        EXPECT_EQ(own.store->gatePaths(),
                  (std::vector<QVariant>{c.path, QStringLiteral("/srv/second")}));
        EXPECT_EQ(Server(), c.server);
        EXPECT_EQ(window->settings().DataPath, c.path);
        EXPECT_FALSE(window->isVisible());
    }
}

// A server's name the registry can't keep as typed: characters its code page can't hold
// (they would be stored as "?"), line breaks or NUL pasted in (a NUL cuts the name for the
// registry's readers, and the save went on and closed the window as if it had stored it), or more
// than the 254 characters a read gives back (the next start would not find it). The save
// is refused with a box that says why, nothing is written, the window stays open.
TEST_P(DatabasePage, AServerNameTheRegistryCannotKeepIsRefusedAndNothingChanges) {
    const QString lineBreakOrNul =
        QStringLiteral("บันทึกชื่อ Server ไม่ได้: ชื่อมีตัวขึ้นบรรทัดใหม่หรืออักขระ NUL ซึ่งชื่อเครื่องมีไม่ได้");
    const QString tooLong =
        QStringLiteral("บันทึกชื่อ Server ไม่ได้: ชื่อยาว %1 ตัวอักษร รีจิสทรีอ่านกลับได้ไม่เกิน 254 ตัวอักษร");
    struct Case {
        const char* what;
        QString server;
        QString prompt;  // empty: only checked to name "ë"
    };
    const Case cases[] = {
        {"outside the code page", QStringLiteral("Zoë-SRV"), QString()},
        {"line feed", QStringLiteral("SRV\n02"), lineBreakOrNul},
        {"carriage return", QStringLiteral("SRV\r\n"), lineBreakOrNul},
        {"NUL",
         QString::fromUtf16(u"SRV\0"
                            "02",
                            6),
         lineBreakOrNul},
        {"255 characters", QString(255, u'ก'), tooLong.arg(255)},
        {"10,000 characters", QString(10000, u'x'), tooLong.arg(10000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site own(GetParam());
        own.store->addGate(QStringLiteral("/srv/first"));
        messages.clear();
        auto window = Start();
        const QByteArray hive = own.workspace.readFile(QStringLiteral("registry.reg"));

        Type(window->txtip[0], QStringLiteral("/srv/new"));
        // Pasted, as text with line breaks or control characters reaches the box.
        window->txtip[1]->selectAll();
        QGuiApplication::clipboard()->setText(c.server);
        QTest::keyClick(window->txtip[1], Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(window->txtip[1]->text(), c.server);
        QTest::mouseClick(window->PicCtrl[1], Qt::LeftButton);

        ASSERT_EQ(messages.messages().size(), 1U);
        if (c.prompt.isEmpty()) {
            EXPECT_TRUE(messages.messages()[0].prompt.contains(QStringLiteral("\"ë\"")))
                << messages.messages()[0].prompt.toStdString();
        } else {
            EXPECT_EQ(messages.messages()[0].prompt, c.prompt);
        }
        EXPECT_EQ(messages.messages()[0].title, QStringLiteral("ข้อความ"));
        EXPECT_EQ(messages.messages()[0].style, MsgInformation);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(own.workspace.readFile(QStringLiteral("registry.reg")), hive);
        EXPECT_EQ(own.store->gatePaths(), (std::vector<QVariant>{QStringLiteral("/srv/first")}));
        EXPECT_EQ(window->settings().DataPath, QStringLiteral("/srv/first"));
        EXPECT_EQ(window->focusWidget(), window->txtip[1]);
    }
}

// A data location pasted with a NUL in it: the file stores the text whole; the server's text
// cannot hold a NUL, so there the save is refused with a box that says why, nothing changes
// and the window stays open (it used to store the text cut at the NUL and close as after a
// success).
TEST_P(DatabasePage, ANulInTheDataLocationIsStoredWholeOrRefusedBeforeAnythingChanges) {
    db.addGate(QStringLiteral("/srv/first"));
    auto window = Start();
    messages.clear();
    const QByteArray hive = site.workspace.readFile(QStringLiteral("registry.reg"));
    const QString path = QString::fromUtf16(u"/srv/share\0/secret-tail", 23);
    window->txtip[0]->selectAll();
    QGuiApplication::clipboard()->setText(path);
    QTest::keyClick(window->txtip[0], Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(window->txtip[0]->text(), path);
    Type(window->txtip[1], QStringLiteral("SRV-NEW"));
    QTest::mouseClick(window->PicCtrl[1], Qt::LeftButton);

    if (GetParam().isFile()) {
        EXPECT_TRUE(messages.messages().empty());
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(db.gatePaths(), (std::vector<QVariant>{path}));
        EXPECT_EQ(Server(), QStringLiteral("SRV-NEW"));
        return;
    }
    ASSERT_EQ(messages.messages().size(), 1U);
    EXPECT_EQ(messages.messages()[0].prompt, QStringLiteral("บันทึกตำแหน่งข้อมูลไม่ได้: ข้อความมีอักขระ NUL "
                                                            "ซึ่งฐานข้อมูลบนเซิร์ฟเวอร์เก็บไม่ได้"));
    EXPECT_EQ(messages.messages()[0].title, QStringLiteral("ข้อความ"));
    EXPECT_EQ(messages.messages()[0].style, MsgInformation);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(site.workspace.readFile(QStringLiteral("registry.reg")), hive);
    EXPECT_EQ(db.gatePaths(), (std::vector<QVariant>{QStringLiteral("/srv/first")}));
    EXPECT_EQ(window->settings().DataPath, QStringLiteral("/srv/first"));
    EXPECT_EQ(window->focusWidget(), window->txtip[0]);
}

// The longest name a read gives back whole is stored and found by the next start.
TEST_P(DatabasePage, AServerNameOf254CharactersIsStoredAndReadBack) {
    db.addGate(QStringLiteral("/srv/first"));
    const QString name(254, u'ก');
    {
        auto window = Start();
        Save(*window, QStringLiteral("/srv/new"), name);
        EXPECT_TRUE(messages.messages().empty());
        EXPECT_FALSE(window->isVisible());
    }
    auto again = Start();
    EXPECT_EQ(again->txtip[1]->text(), name);
}

TEST_P(DatabasePage, FailedSaveShowsTheErrorAndKeepsTheWindowOpen) {
    struct Case {
        const char* what;
        std::function<void(TestStore&)> before;     // the data as start-up finds it
        std::function<void(TestStore&)> meanwhile;  // another program, after start-up
        QString prompt;
        bool reachable;  // the data can be looked at afterwards
    };
    const auto oneRow = [](TestStore& data) { data.addGate(QStringLiteral("/srv/data")); };
    const auto nothing = [](TestStore&) {};
    const Case cases[] = {
        // Nothing to store the location in: said in words the operator can act on, and
        // before anything changes.
        {"database never opened", [](TestStore& data) { data.makeUnreachable(); }, nothing,
         QStringLiteral("91  The data location could not be read when the program started (the "
                        "message shown then says why), so nothing was saved. Put that right, "
                        "then start the program again."),
         false},
        {"Gate empty", nothing, nothing, QStringLiteral("3021  No current record."), true},
        {"row deleted meanwhile", oneRow,
         [](TestStore& data) { data.exec(QStringLiteral("DELETE FROM Gate")); },
         QStringLiteral("3167  Record is deleted."), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site own(GetParam());
        c.before(*own.store);
        own.Register();
        messages.clear();
        auto window = Start();
        const QString dataPath = window->settings().DataPath;
        c.meanwhile(*own.store);
        messages.clear();

        Save(*window, QStringLiteral("/srv/mine"), QStringLiteral("SRV-NEW"));
        ExpectOneBox(c.prompt);
        EXPECT_TRUE(window->isVisible());
        // The box says the save failed: the registry keeps the old name too.
        EXPECT_EQ(Server(), QStringLiteral("SRV-OLD"));
        EXPECT_EQ(window->settings().DataPath, dataPath);
        if (c.reachable) {
            EXPECT_EQ(own.store->gatePaths(), std::vector<QVariant>());
        }
    }
}

// Another program holds the Gate table for longer than the save waits (a transaction left
// open, a long copy): the box says the save gave up, and it changed nothing, the registry
// included.
TEST_P(DatabasePage, ASaveThatGaveUpWaitingChangesNothing) {
    db.addGate(QStringLiteral("/srv/first"));
    auto window = Start();
    db.exec(GetParam().isFile()
                ? QStringLiteral("BEGIN EXCLUSIVE")
                : QStringLiteral("BEGIN; LOCK TABLE Gate IN ACCESS EXCLUSIVE MODE"));
    Save(*window, QStringLiteral("/srv/mine"), QStringLiteral("SRV-NEW"));
    db.exec(QStringLiteral("COMMIT"));
    ASSERT_EQ(messages.messages().size(), 1U);
    // 5 for the file's lock, 9 for the server's statement timeout.
    EXPECT_TRUE(messages.messages()[0].prompt.startsWith(GetParam().isFile() ? "5  " : "9  "))
        << messages.messages()[0].prompt.toStdString();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Server(), QStringLiteral("SRV-OLD"));
    EXPECT_EQ(db.gatePaths(), (std::vector<QVariant>{QStringLiteral("/srv/first")}));
}

// Whatever else the row holds, or another program wrote into it since start-up, the save
// stores the typed location there and leaves the rest alone.
TEST_P(DatabasePage, SaveGoesThroughWhateverElseTheRowHolds) {
    db.exec(
        QStringLiteral("ALTER TABLE Gate ADD COLUMN Note TEXT;"
                       "INSERT INTO Gate(Path, Note) VALUES ('/srv/data', 'ours')"));
    auto window = Start();
    db.exec(QStringLiteral("UPDATE Gate SET Path = '/srv/theirs', Note = 'theirs'"));

    Save(*window, QStringLiteral("/srv/mine"), QStringLiteral("SRV-NEW"));
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(db.gatePaths(), (std::vector<QVariant>{QStringLiteral("/srv/mine")}));
    EXPECT_EQ(db.column(QStringLiteral("SELECT Note FROM Gate")),
              (std::vector<QByteArray>{"theirs"}));
    EXPECT_FALSE(window->isVisible());
}

// A company or users fill that fails half-way still lets the other programs of the site
// write while the window stays open, and reports as before.
TEST_P(DatabasePage, AFailedFillLeavesTheDataWritableForOtherPrograms) {
    struct Case {
        const char* what;
        QString before;     // the data as start-up finds it
        QString meanwhile;  // another program, after start-up; then F5 is pressed
        QString prompt;     // the one box; empty: none
        QString title;
    };
    const QString noMac = QStringLiteral(
        "DROP TABLE Rpt; CREATE TABLE Rpt(Status INTEGER, Logon TEXT, Name TEXT);"
        "INSERT INTO Rpt VALUES (1, '20240301 08:00:00', 'A'), (1, '20240301 09:00:00', 'B')");
    const QString missing = QStringLiteral("3265  Item not found in this collection.");
    const Case cases[] = {
        {"company fill at start-up",
         QStringLiteral("DROP TABLE Company; CREATE TABLE Company(ID TEXT);"
                        "INSERT INTO Company VALUES ('001'), ('002')"),
         QString(), missing, kTitle},
        {"users fill at start-up", noMac, QString(), QString(), QString()},
        {"users fill on F5", QString(), noMac, missing,
         QStringLiteral("Error messege  [Logon user]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site own(GetParam());
        TestStore& store = *own.store;
        store.addGate(QStringLiteral("/srv/data"));
        store.addCompany(QStringLiteral("001"), QStringLiteral("A"));
        store.addUser(1, QStringLiteral("20240301 08:00:00"), QStringLiteral("A"),
                      QStringLiteral("PC-1"));
        if (!c.before.isEmpty()) {
            store.exec(c.before);
        }
        messages.clear();
        auto window = Start();
        if (!c.meanwhile.isEmpty()) {
            store.exec(c.meanwhile);
            QTest::keyClick(window->LV1, Qt::Key_F5);
        }

        if (c.prompt.isEmpty()) {
            EXPECT_TRUE(messages.messages().empty());
        } else {
            ExpectOneBox(c.prompt, c.title);
        }
        EXPECT_TRUE(window->isVisible());
        // A read lock or transaction still held by the window would fail this at once.
        EXPECT_NO_THROW(store.checkNothingHeld());
        EXPECT_NO_THROW(store.addGate(QStringLiteral("/srv/other program")));
        EXPECT_EQ(store.gatePaths(), (std::vector<QVariant>{QStringLiteral("/srv/data"),
                                                            QStringLiteral("/srv/other program")}));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabasePage, ::testing::ValuesIn(testing::Engines()),
                         testing::EngineName());

// The encrypted file alone: its name in Common, its key, its bytes and its mode bits.
class DatabasePageFile : public DatabasePageBase, public ::testing::Test {
  protected:
    Site site{testing::Engines().front()};
    TestDatabase& db = static_cast<TestDatabase&>(*site.store);
};

TEST_F(DatabasePageFile, StartupNamesAMissingOrForeignFile) {
    struct Case {
        const char* what;
        std::function<void(const QString& common)> makeFile;
        QString prompt;  // %1: the Common folder
    };
    const Case cases[] = {
        {"missing file", [](const QString& common) { QFile::remove(common + "/sQWDK.mdb"); },
         QStringLiteral("14  The database file %1/sQWDK.mdb was not found.")},
        {"wrong password",
         [](const QString& common) {
             TestDatabase other(common, QStringLiteral("not the key"));
             other.addGate(QStringLiteral("/srv/data"));
         },
         QStringLiteral("26  The file %1/sQWDK.mdb is not a database of this program, or its "
                        "password is wrong.")},
        {"link that leads to itself",
         [](const QString& common) {
             QFile::remove(common + "/sQWDK.mdb");
             ASSERT_TRUE(QFile::link(common + "/sQWDK.mdb", common + "/sQWDK.mdb"));
         },
         QStringLiteral("14  The database file %1/sQWDK.mdb can't be reached: its links lead "
                        "round in a circle.")},
        {"named pipe",
         [](const QString& common) {
             QFile::remove(common + "/sQWDK.mdb");
             testing::MakePipe(common + "/sQWDK.mdb");
         },
         QStringLiteral("10  %1/sQWDK.mdb is not a plain file but a pipe or a device, so it "
                        "can't be the database file.")},
        {"link to a device",
         [](const QString& common) {
             QFile::remove(common + "/sQWDK.mdb");
             ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), common + "/sQWDK.mdb"));
         },
         QStringLiteral("1  %1/sQWDK.mdb is not a plain file but a pipe or a device, so it "
                        "can't be the database file.")},
        {"Common is a file",
         [](const QString& common) {
             ASSERT_TRUE(QDir(common).removeRecursively());
             QFile file(common);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         QStringLiteral("14  The database file %1/sQWDK.mdb was not found: %1 is a file, not a "
                        "folder.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site own(testing::Engines().front());
        c.makeFile(own.workspace.commonPath());
        messages.clear();
        auto window = Start();
        ExpectOneBox(c.prompt.arg(own.workspace.commonPath()));
        EXPECT_EQ(window->txtip[0]->text(), QString());
        EXPECT_EQ(window->cmb1->count(), 0);
    }
}

// Missing, empty or blank: the file in Common, as before the value existed.
TEST_F(DatabasePageFile, ABlankDatabaseValueMeansTheFile) {
    db.addGate(QStringLiteral("/srv/data"));
    for (const char* value : {"", "   "}) {
        SCOPED_TRACE(value);
        EXPECT_TRUE(WinReg::SetStringValue(kKey, "Database", value));
        messages.clear();
        auto window = Start();
        EXPECT_TRUE(messages.messages().empty());
        EXPECT_EQ(window->txtip[0]->text(), QStringLiteral("/srv/data"));
    }
}

TEST_F(DatabasePageFile, CommonEndingInASeparatorIsUsedAsItStands) {
    site.Register(site.workspace.commonPath() + QStringLiteral("/"));
    db.addGate(QStringLiteral("/srv/data"));
    auto window = Start();
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(window->txtip[0]->text(), QStringLiteral("/srv/data"));
}

// A file without any write bit is read-only for everyone, root included: the save is
// refused with a box before anything is changed, and the file stays byte for byte.
TEST_F(DatabasePageFile, SaveToAReadOnlyFileIsRefusedAndChangesNothing) {
    db.addGate(QStringLiteral("/srv/data"));
    QFile::setPermissions(db.path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray before = site.workspace.readFile(db.path());
    auto window = Start();
    messages.clear();

    Save(*window, QStringLiteral("/srv/mine"), QStringLiteral("SRV-NEW"));
    ExpectOneBox(QStringLiteral("8  The database file %1 is read-only, so nothing was written to "
                                "it.")
                     .arg(db.path()));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->settings().DataPath, QStringLiteral("/srv/data"));
    EXPECT_EQ(Server(), QStringLiteral("SRV-OLD"));
    EXPECT_EQ(site.workspace.readFile(db.path()), before);
    EXPECT_EQ(db.gatePaths(), (std::vector<QVariant>{QStringLiteral("/srv/data")}));
}

// Another program removed the file, or put a new one in its place, after start-up: a save
// through the connection opened at start-up would land in a file nobody reads any more. It
// is refused with a box naming the file, nothing is written, and the window stays open.
TEST_F(DatabasePageFile, SaveAfterTheFileWasRemovedOrReplacedIsRefused) {
    struct Case {
        const char* what;
        bool replace;  // else removed
    };
    for (const Case c : {Case{"removed", false}, Case{"replaced", true}}) {
        SCOPED_TRACE(c.what);
        Site own(testing::Engines().front());
        auto& data = static_cast<TestDatabase&>(*own.store);
        data.addGate(QStringLiteral("/srv/data"));
        messages.clear();
        auto window = Start();
        ASSERT_TRUE(messages.messages().empty());

        ASSERT_TRUE(QFile::remove(data.path()));
        std::unique_ptr<TestDatabase> theirs;
        if (c.replace) {
            const QString elsewhere = own.workspace.path(QStringLiteral("new"));
            ASSERT_TRUE(QDir().mkpath(elsewhere));
            theirs = std::make_unique<TestDatabase>(elsewhere);
            theirs->addGate(QStringLiteral("/srv/theirs"));
            ASSERT_TRUE(QFile::rename(theirs->path(), data.path()));
        }
        messages.clear();

        Save(*window, QStringLiteral("/srv/mine"), QStringLiteral("SRV-NEW"));
        ExpectOneBox(QStringLiteral("8  The database file %1 was removed or replaced by another "
                                    "program after this program opened it, so nothing was "
                                    "written to it. Start the program again to open the file "
                                    "that is there now.")
                         .arg(data.path()));
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->settings().DataPath, QStringLiteral("/srv/data"));
        EXPECT_EQ(Server(), QStringLiteral("SRV-OLD"));
        if (c.replace) {
            EXPECT_EQ(TestDatabase::Reopen(data.path()).gatePaths(),
                      (std::vector<QVariant>{QStringLiteral("/srv/theirs")}));
        } else {
            EXPECT_FALSE(QFile::exists(data.path()));
        }
    }
}

// Reached through links (a linked Common folder, a linked file), the file is still the one
// opened: the save goes through.
TEST_F(DatabasePageFile, SaveThroughLinksGoesThrough) {
    const QString real = site.workspace.path(QStringLiteral("real"));
    ASSERT_TRUE(QDir().mkpath(real));
    TestDatabase data(real);
    data.addGate(QStringLiteral("/srv/data"));
    ASSERT_TRUE(QFile::link(data.path(), site.workspace.path(QStringLiteral("linked.mdb"))));
    const QString linkedCommon = site.workspace.path(QStringLiteral("LinkedCommon"));
    ASSERT_TRUE(QDir().mkpath(linkedCommon));
    ASSERT_TRUE(QFile::link(site.workspace.path(QStringLiteral("linked.mdb")),
                            linkedCommon + QStringLiteral("/sQWDK.mdb")));
    ASSERT_TRUE(QFile::link(linkedCommon, site.workspace.path(QStringLiteral("CommonLink"))));
    site.Register(site.workspace.path(QStringLiteral("CommonLink")));
    auto window = Start();
    ASSERT_TRUE(messages.messages().empty());

    Save(*window, QStringLiteral("/srv/mine"), QStringLiteral("SRV-NEW"));
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(data.gatePaths(), (std::vector<QVariant>{QStringLiteral("/srv/mine")}));
}

// Bytes in another code page, as other programs of the site may store them in the file,
// stay exactly as they are when the save writes the row.
TEST_F(DatabasePageFile, SaveKeepsOtherFieldsThatAreNotUtf8) {
    db.exec(
        QStringLiteral("ALTER TABLE Gate ADD COLUMN Note TEXT;"
                       "INSERT INTO Gate(Path, Note) VALUES ('/srv/data', CAST(X'41FF42' AS "
                       "TEXT))"));
    auto window = Start();
    Save(*window, QStringLiteral("/srv/mine"), QStringLiteral("SRV-NEW"));
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(db.gatePaths(), (std::vector<QVariant>{QStringLiteral("/srv/mine")}));
    EXPECT_EQ(db.column(QStringLiteral("SELECT typeof(Note) || ':' || Note FROM Gate")),
              (std::vector<QByteArray>{QByteArray("text:A\xFF"
                                                  "B")}));
}

}  // namespace
}  // namespace tarnbeck
