// The Database page: the shared database opened at start-up (data location and company
// list), the boxes of a failed open, the save of the data location and server name, and the
// shared file staying writable for the site's other programs when a fill fails.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <memory>

#include "ACClnt01.h"
#include "MessageBox.h"
#include "MessageRecorder.h"
#include "PictureBox.h"
#include "TempWorkspace.h"
#include "TestDatabase.h"
#include "WinReg.h"

namespace tarnbeck {
namespace {

using testing::TestDatabase;

const std::string kKey = AccountKey.toStdString();
const QString kTitle = QStringLiteral("Error messege  [COM_PATH]");

class DatabasePageTest : public ::testing::Test {
  protected:
    DatabasePageTest() { SetCommon(workspace.commonPath()); }

    void SetCommon(const QString& common) {
        EXPECT_TRUE(WinReg::CreateKey(kKey));
        EXPECT_TRUE(WinReg::SetStringValue(kKey, "Common", common.toStdString()));
        EXPECT_TRUE(WinReg::SetStringValue(kKey, "Server", "SRV-OLD"));
    }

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

    void ExpectOneBox(const QString& prompt) {
        ASSERT_EQ(messages.messages().size(), 1U);
        EXPECT_EQ(messages.messages()[0].prompt, prompt);
        EXPECT_EQ(messages.messages()[0].title, kTitle);
        EXPECT_EQ(messages.messages()[0].style, MsgExclamation);
    }

    testing::TempWorkspace workspace;
    testing::MessageRecorder messages;
};

TEST_F(DatabasePageTest, StartupShowsTheFirstGatePathAndTheCompaniesInIdOrder) {
    TestDatabase db(workspace.commonPath());
    db.addGate(QStringLiteral("/srv/first"));
    db.addGate(QStringLiteral("/srv/second"));
    db.addCompany(QStringLiteral("003"), QStringLiteral("Northgate"));
    db.addCompany(QStringLiteral("001"), QStringLiteral("บริษัท สยาม จำกัด"));
    db.addCompany(QStringLiteral("002"), QVariant());

    auto window = Start();
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(window->txtip[0]->text(), QStringLiteral("/srv/first"));
    EXPECT_EQ(window->settings().DataPath, QStringLiteral("/srv/first"));
    EXPECT_EQ(Companies(*window),
              (QStringList{QStringLiteral("001 บริษัท สยาม จำกัด"), QStringLiteral("002 "),
                           QStringLiteral("003 Northgate")}));
    EXPECT_EQ(window->cmb1->currentIndex(), -1);
}

TEST_F(DatabasePageTest, StartupReportsEachFailedOpenInOneBox) {
    struct Case {
        const char* what;
        std::function<void(const QString& common)> makeDatabase;
        QString prompt;  // empty: no box
        QString dataPath;
        int companies;
    };
    const Case cases[] = {
        {"missing file", [](const QString&) {}, QStringLiteral("14  unable to open database file"),
         QString(), 0},
        {"wrong password",
         [](const QString& common) {
             TestDatabase db(common, QStringLiteral("not the key"));
             db.addGate(QStringLiteral("/srv/data"));
         },
         QStringLiteral("26  file is encrypted or is not a database"), QString(), 0},
        {"Gate missing",
         [](const QString& common) {
             TestDatabase(common).exec(QStringLiteral("DROP TABLE Gate"));
         },
         QStringLiteral("1  no such table: Gate"), QString(), 0},
        {"Gate empty",
         [](const QString& common) {
             TestDatabase(common).addCompany(QStringLiteral("001"), QStringLiteral("A"));
         },
         QStringLiteral("3021  No current record."), QString(), 0},
        {"Null Path",
         [](const QString& common) {
             TestDatabase db(common);
             db.addGate(QVariant());
             db.addCompany(QStringLiteral("001"), QStringLiteral("A"));
         },
         QStringLiteral("94  Invalid use of Null"), QString(), 0},
        {"Company missing",
         [](const QString& common) {
             TestDatabase db(common);
             db.addGate(QStringLiteral("/srv/data"));
             db.exec(QStringLiteral("DROP TABLE Company"));
         },
         QStringLiteral("1  no such table: Company"), QStringLiteral("/srv/data"), 0},
        {"Company empty",
         [](const QString& common) { TestDatabase(common).addGate(QStringLiteral("/srv/data")); },
         QString(), QStringLiteral("/srv/data"), 0},
        {"all there",
         [](const QString& common) {
             TestDatabase db(common);
             db.addGate(QStringLiteral("/srv/data"));
             db.addCompany(QStringLiteral("001"), QStringLiteral("A"));
         },
         QString(), QStringLiteral("/srv/data"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempWorkspace own;
        SetCommon(own.commonPath());
        messages.clear();
        c.makeDatabase(own.commonPath());
        auto window = Start();
        if (c.prompt.isEmpty()) {
            EXPECT_TRUE(messages.messages().empty());
        } else {
            ExpectOneBox(c.prompt);
        }
        EXPECT_EQ(window->txtip[0]->text(), c.dataPath);
        EXPECT_EQ(window->settings().DataPath, c.dataPath);
        EXPECT_EQ(window->cmb1->count(), c.companies);
    }
}

TEST_F(DatabasePageTest, CommonEndingInASeparatorIsUsedAsItStands) {
    SetCommon(workspace.commonPath() + QStringLiteral("/"));
    TestDatabase db(workspace.commonPath());
    db.addGate(QStringLiteral("/srv/data"));
    auto window = Start();
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(window->txtip[0]->text(), QStringLiteral("/srv/data"));
}

TEST_F(DatabasePageTest, SaveStoresBothExactlyAsTypedAndClosesTheWindow) {
    struct Case {
        QString path;
        QString server;
    };
    const Case cases[] = {
        {QStringLiteral("/srv/new data"), QStringLiteral("SRV-02")},
        {QString(), QString()},
        {QStringLiteral("C:\\it's \"ours\"; DROP TABLE Gate; --"), QStringLiteral("เซิร์ฟเวอร์")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        TestDatabase db(workspace.commonPath());
        db.addGate(QStringLiteral("/srv/first"));
        db.addGate(QStringLiteral("/srv/second"));
        auto window = Start();

        Save(*window, c.path, c.server);
        EXPECT_TRUE(messages.messages().empty());
        EXPECT_EQ(db.gatePaths(), (std::vector<QVariant>{c.path, QStringLiteral("/srv/second")}));
        EXPECT_EQ(Server(), c.server);
        EXPECT_EQ(window->settings().DataPath, c.path);
        EXPECT_FALSE(window->isVisible());
    }
}

// A server's name the registry's code page can't hold would be stored with "?": the save
// is refused with a box naming the characters, nothing is written, the window stays open.
TEST_F(DatabasePageTest, AServerNameTheRegistryCannotHoldIsRefusedAndNothingChanges) {
    TestDatabase db(workspace.commonPath());
    db.addGate(QStringLiteral("/srv/first"));
    auto window = Start();
    const QByteArray hive = workspace.readFile(QStringLiteral("registry.reg"));

    Save(*window, QStringLiteral("/srv/new"), QStringLiteral("Zoë-SRV"));

    ASSERT_EQ(messages.messages().size(), 1U);
    EXPECT_TRUE(messages.messages()[0].prompt.contains(QStringLiteral("\"ë\"")))
        << messages.messages()[0].prompt.toStdString();
    EXPECT_EQ(messages.messages()[0].title, QStringLiteral("ข้อความ"));
    EXPECT_EQ(messages.messages()[0].style, MsgInformation);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(workspace.readFile(QStringLiteral("registry.reg")), hive);
    EXPECT_EQ(db.gatePaths(), (std::vector<QVariant>{QStringLiteral("/srv/first")}));
    EXPECT_EQ(window->settings().DataPath, QStringLiteral("/srv/first"));
    EXPECT_EQ(window->focusWidget(), window->txtip[1]);
}

TEST_F(DatabasePageTest, FailedSaveShowsTheErrorAndKeepsTheWindowOpen) {
    struct Case {
        const char* what;
        std::function<void(TestDatabase&)> before;     // the file as start-up finds it
        std::function<void(TestDatabase&)> meanwhile;  // another program, after start-up
        QString prompt;
        std::vector<QVariant> gateAfter;
    };
    const auto oneRow = [](TestDatabase& db) { db.addGate(QStringLiteral("/srv/data")); };
    const auto nothing = [](TestDatabase&) {};
    const Case cases[] = {
        {"database never opened",
         [](TestDatabase& db) { QFile::remove(db.path()); },
         nothing,
         QStringLiteral("91  Object variable or With block variable not set"),
         {}},
        {"Gate empty", nothing, nothing, QStringLiteral("3021  No current record."), {}},
        {"row deleted meanwhile",
         oneRow,
         [](TestDatabase& db) { db.exec(QStringLiteral("DELETE FROM Gate")); },
         QStringLiteral("3167  Record is deleted."),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempWorkspace own;
        SetCommon(own.commonPath());
        TestDatabase db(own.commonPath());
        c.before(db);
        auto window = Start();
        const QString dataPath = window->settings().DataPath;
        c.meanwhile(db);
        messages.clear();

        Save(*window, QStringLiteral("/srv/mine"), QStringLiteral("SRV-NEW"));
        ExpectOneBox(c.prompt);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(Server(), QStringLiteral("SRV-NEW"));  // written before the database step
        EXPECT_EQ(window->settings().DataPath, dataPath);
        if (QFile::exists(db.path())) {
            EXPECT_EQ(db.gatePaths(), c.gateAfter);
        }
    }
}

// Whatever else the row holds, or another program wrote into it since start-up, the save
// stores the typed location there and leaves the rest alone.
TEST_F(DatabasePageTest, SaveGoesThroughWhateverElseTheRowHolds) {
    struct Case {
        const char* what;
        QString before;     // the file as start-up finds it
        QString meanwhile;  // another program, after start-up
        QByteArray note;    // typeof(Note) ":" the bytes of Note after the save
    };
    const Case cases[] = {
        {"row changed meanwhile", QString(),
         QStringLiteral("UPDATE Gate SET Path = '/srv/theirs', Note = 'theirs'"), "text:theirs"},
        // Bytes in another code page, as other programs of the site may store them.
        {"another field not UTF-8",
         QStringLiteral("UPDATE Gate SET Note = CAST(X'41FF42' AS TEXT)"), QString(),
         QByteArray("text:A\xFF"
                    "B")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempWorkspace own;
        SetCommon(own.commonPath());
        TestDatabase db(own.commonPath());
        db.exec(
            QStringLiteral("ALTER TABLE Gate ADD COLUMN Note TEXT;"
                           "INSERT INTO Gate(Path, Note) VALUES ('/srv/data', 'ours')"));
        if (!c.before.isEmpty()) {
            db.exec(c.before);
        }
        auto window = Start();
        if (!c.meanwhile.isEmpty()) {
            db.exec(c.meanwhile);
        }
        messages.clear();

        Save(*window, QStringLiteral("/srv/mine"), QStringLiteral("SRV-NEW"));
        EXPECT_TRUE(messages.messages().empty());
        EXPECT_EQ(db.gatePaths(), (std::vector<QVariant>{QStringLiteral("/srv/mine")}));
        EXPECT_EQ(db.column(QStringLiteral("SELECT typeof(Note) || ':' || Note FROM Gate")),
                  (std::vector<QByteArray>{c.note}));
        EXPECT_FALSE(window->isVisible());
    }
}

// A company or users fill that fails half-way still lets the other programs of the site
// write the shared file while the window stays open, and reports as before.
TEST_F(DatabasePageTest, AFailedFillLeavesTheFileWritableForOtherPrograms) {
    struct Case {
        const char* what;
        QString before;     // the file as start-up finds it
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
        testing::TempWorkspace own;
        SetCommon(own.commonPath());
        TestDatabase db(own.commonPath());
        db.addGate(QStringLiteral("/srv/data"));
        db.addCompany(QStringLiteral("001"), QStringLiteral("A"));
        db.addUser(1, QStringLiteral("20240301 08:00:00"), QStringLiteral("A"),
                   QStringLiteral("PC-1"));
        if (!c.before.isEmpty()) {
            db.exec(c.before);
        }
        messages.clear();
        auto window = Start();
        if (!c.meanwhile.isEmpty()) {
            db.exec(c.meanwhile);
            QTest::keyClick(window->LV1, Qt::Key_F5);
        }

        if (c.prompt.isEmpty()) {
            EXPECT_TRUE(messages.messages().empty());
        } else {
            ASSERT_EQ(messages.messages().size(), 1U);
            EXPECT_EQ(messages.messages()[0].prompt, c.prompt);
            EXPECT_EQ(messages.messages()[0].title, c.title);
        }
        EXPECT_TRUE(window->isVisible());
        // The fixture's connection has no busy wait: a read lock still held by the window
        // would fail this write at once with "database is locked".
        EXPECT_NO_THROW(db.addGate(QStringLiteral("/srv/other program")));
        EXPECT_EQ(db.gatePaths(), (std::vector<QVariant>{QStringLiteral("/srv/data"),
                                                         QStringLiteral("/srv/other program")}));
    }
}

}  // namespace
}  // namespace tarnbeck
