#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <memory>
#include <ostream>
#include <vector>

#include "ACClnt01.h"
#include "AppSettings.h"
#include "Engines.h"
#include "MessageRecorder.h"
#include "TempWorkspace.h"
#include "UserListModel.h"
#include "WinReg.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace tarnbeck {
namespace {

using data::UserListModel;
using testing::Engine;
using testing::MessageRecorder;
using testing::TempWorkspace;
using testing::TestStore;

const QString UsersTitle = QStringLiteral("Error messege  [Logon user]");

// A workspace whose registry points the program at a database of one engine with one Gate
// row (the file in its own Common folder, or a schema on the test server), and the window
// made on top of it.
class UsersPageBase {
  public:
    explicit UsersPageBase(const Engine& engine, const QString& lang = QStringLiteral("TH"),
                           bool withDatabase = true) {
        const std::string key = AccountKey.toStdString();
        WinReg::CreateKey(key);
        WinReg::SetStringValue(key, "Common", ws_.commonPath().toStdString());
        WinReg::SetStringValue(key, "Lang", lang.toStdString());
        WinReg::SetStringValue(key, "Server", "server");
        if (withDatabase) {
            db_ = engine.make(ws_);
            db_->addGate(QStringLiteral("/data"));
            if (!db_->databaseSetting().isEmpty()) {
                WinReg::SetStringValue(key, "Database", db_->databaseSetting().toStdString());
            }
        }
    }
    virtual ~UsersPageBase() = default;

    void Open() {
        window_ = std::make_unique<ACClnt01>();
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    UserListModel& List() const { return *window_->userList(); }

    std::vector<QString> Column(int column) const {
        std::vector<QString> texts;
        for (int r = 0; r < List().rowCount(); ++r) {
            texts.push_back(List().Text(r, column));
        }
        return texts;
    }
    std::vector<QString> Names() const { return Column(UserListModel::ColName); }

    void PressF5(QWidget* target, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(target, Qt::Key_F5, modifiers);
    }

    std::vector<QString> Boxes(const QString& title) const {
        std::vector<QString> prompts;
        for (const MessageRecord& m : messages_.messages()) {
            if (m.title == title) {
                prompts.push_back(m.prompt);
            }
        }
        return prompts;
    }

    TempWorkspace ws_;
    MessageRecorder messages_;
    std::unique_ptr<TestStore> db_;
    std::unique_ptr<ACClnt01> window_;
};

// The users page on each engine.
class UsersPage : public UsersPageBase, public ::testing::TestWithParam<Engine> {
  public:
    UsersPage() : UsersPageBase(GetParam()) {}
};

TEST_P(UsersPage, StartUpListsActiveUsersOldestFirst) {
    db_->addUser(1, "20240301 10:00:00", "C", "PC-3");
    db_->addUser(1, "20240301 08:00:00", "A", "PC-1");
    db_->addUser(0, "20240301 07:00:00", "Off", "PC-0");
    db_->addUser(2, "20240301 07:30:00", "Two", "PC-0");
    db_->addUser(QVariant(), "20240301 07:45:00", "NullStatus", "PC-0");
    db_->addUser(1, "20240301", "Bare", "PC-2");
    Open();

    EXPECT_EQ(Names(), (std::vector<QString>{"Bare", "A", "C"}));
    EXPECT_EQ(Column(UserListModel::ColSeq), (std::vector<QString>{"1", "2", "3"}));
    EXPECT_EQ(Column(UserListModel::ColDate),
              (std::vector<QString>{"01/03/2024", "01/03/2024", "01/03/2024"}));
    EXPECT_EQ(Column(UserListModel::ColTime),
              (std::vector<QString>{"20240301", "08:00:00", "10:00:00"}));
    EXPECT_EQ(Column(UserListModel::ColComputer), (std::vector<QString>{"PC-2", "PC-1", "PC-3"}));
    EXPECT_EQ(window_->LV1->model(), window_->userList());
    EXPECT_TRUE(messages_.messages().empty());
}

TEST_P(UsersPage, ColumnsHaveTheirWidthsAndTheFirstIsHidden) {
    db_->addUser(1, "20240301 08:00:00", "A", "PC-1");
    Open();

    const int widths[] = {0, 40, 100, 80, 73, 120};
    QHeaderView* header = window_->LV1->header();
    ASSERT_EQ(header->count(), 6);
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(header->sectionSize(c), widths[c]) << c;
    }
    EXPECT_TRUE(window_->LV1->model()->headerData(0, Qt::Horizontal).toString().isEmpty());
    // The first column a person sees is the sequence number.
    EXPECT_EQ(window_->LV1->indexAt(QPoint(2, 2)).column(), UserListModel::ColSeq);
}

// Start-up with records the list cannot show lists the others and shows nothing.
TEST_P(UsersPage, StartUpSkipsBadRecordsSilently) {
    db_->addUser(1, "20240301 08:00:00", "A", "PC-1");
    db_->addUser(1, "20240301 09:00:00", "A", "PC-2");
    db_->addUser(1, "20240301 10:00:00", "B", QVariant());
    db_->addUser(1, "20240301 11:00:00", "C", "PC-3");
    Open();

    EXPECT_EQ(Names(), (std::vector<QString>{"A", "C"}));
    EXPECT_TRUE(messages_.messages().empty());
}

TEST_P(UsersPage, F5AfterAStatusChangeRenumbers) {
    db_->addUser(1, "20240301 08:00:00", "A", "PC-1");
    db_->addUser(1, "20240301 09:00:00", "B", "PC-2");
    db_->addUser(1, "20240301 10:00:00", "C", "PC-3");
    Open();
    ASSERT_EQ(Names(), (std::vector<QString>{"A", "B", "C"}));

    db_->exec(QStringLiteral("UPDATE Rpt SET Status = 0 WHERE Name = 'B'"));
    PressF5(window_->LV1);

    EXPECT_EQ(Names(), (std::vector<QString>{"A", "C"}));
    EXPECT_EQ(Column(UserListModel::ColSeq), (std::vector<QString>{"1", "2"}));
    EXPECT_TRUE(messages_.messages().empty());
}

// F5 reloads from wherever the focus is, on any page; with a modifier held it does nothing.
TEST_P(UsersPage, F5FromEveryPageButNotWithAModifier) {
    db_->addUser(1, "20240301 08:00:00", "A", "PC-1");
    Open();
    struct Case {
        const char* where;
        int page;
        QWidget* target;
        Qt::KeyboardModifiers modifiers;
        bool refreshes;
    };
    const Case cases[] = {
        {"database page", 0, window_->txtip[0], Qt::NoModifier, true},
        {"password page", 2, window_->txtip[2], Qt::NoModifier, true},
        {"users page", 1, window_->LV1, Qt::NoModifier, true},
        {"keypad flag only", 1, window_->LV1, Qt::KeypadModifier, true},
        {"shift", 1, window_->LV1, Qt::ShiftModifier, false},
        {"ctrl", 0, window_->txtip[0], Qt::ControlModifier, false},
        {"alt", 2, window_->txtip[2], Qt::AltModifier, false},
        {"ctrl+shift", 1, window_->LV1, Qt::ControlModifier | Qt::ShiftModifier, false},
    };
    int added = 0;
    for (const Case& c : cases) {
        window_->cmdTab_GotFocus(static_cast<std::int16_t>(c.page));
        c.target->setFocus();
        const int before = List().rowCount();
        ++added;
        db_->addUser(1, QStringLiteral("20240302 %1").arg(added, 8, 10, QLatin1Char('0')),
                     QStringLiteral("user%1").arg(added), "PC");

        PressF5(c.target, c.modifiers);

        EXPECT_EQ(List().rowCount(), c.refreshes ? added + 1 : before) << c.where;
    }
    EXPECT_TRUE(messages_.messages().empty());
}

// Refreshes that run into trouble show one box each and keep what could be listed.
TEST_P(UsersPage, F5ShowsOneBoxForRecordsItCouldNotList) {
    db_->addUser(1, "20240301 08:00:00", "A", "PC-1");
    Open();
    db_->addUser(1, "20240301 09:00:00", "A", "PC-2");
    db_->addUser(1, "20240301 10:00:00", QVariant(), "PC-3");
    db_->addUser(1, "20240301 11:00:00", "D", "PC-4");

    PressF5(window_->txtip[0]);

    EXPECT_EQ(Names(), (std::vector<QString>{"A", "D"}));
    ASSERT_EQ(messages_.messages().size(), 1U);
    EXPECT_EQ(messages_.messages()[0].prompt, "35602  Key is not unique in collection");
    EXPECT_EQ(messages_.messages()[0].title, UsersTitle);
    EXPECT_EQ(messages_.messages()[0].style, MsgExclamation);
}

TEST_P(UsersPage, F5WhenTheQueryFailsShowsTheEngineError) {
    db_->addUser(1, "20240301 08:00:00", "A", "PC-1");
    Open();
    db_->exec(QStringLiteral("DROP TABLE Rpt"));

    PressF5(window_->LV1);

    ASSERT_EQ(messages_.messages().size(), 1U);
    EXPECT_TRUE(
        messages_.messages()[0].prompt.startsWith("1  no such table: Rpt", Qt::CaseInsensitive))
        << messages_.messages()[0].prompt.toStdString();
    // The box says where: the file's full path or the server's place.
    EXPECT_TRUE(messages_.messages()[0].prompt.contains(db_->location()))
        << messages_.messages()[0].prompt.toStdString();
    EXPECT_EQ(messages_.messages()[0].title, UsersTitle);
    EXPECT_EQ(messages_.messages()[0].style, MsgExclamation);
}

INSTANTIATE_TEST_SUITE_P(Engines, UsersPage, ::testing::ValuesIn(testing::Engines()),
                         testing::EngineName());

// No database file in Common: the window was never able to open one.
class UsersPageWithoutDatabase : public UsersPageBase, public ::testing::Test {
  protected:
    UsersPageWithoutDatabase()
        : UsersPageBase(testing::Engines().front(), QStringLiteral("TH"), false) {}
};

TEST_F(UsersPageWithoutDatabase, StartUpIsSilentAndF5ShowsTheBox) {
    Open();
    EXPECT_TRUE(Boxes(UsersTitle).empty());  // start-up reports only the failed open
    EXPECT_EQ(List().rowCount(), 0);
    messages_.clear();

    PressF5(window_->LV1);
    PressF5(window_->txtip[2]);

    ASSERT_EQ(messages_.messages().size(), 2U);
    for (const MessageRecord& m : messages_.messages()) {
        EXPECT_EQ(m.prompt, "91  Object variable or With block variable not set");
        EXPECT_EQ(m.title, UsersTitle);
        EXPECT_EQ(m.style, MsgExclamation);
    }
}

// Captions: English only for "EN" exactly.
struct CaptionCase {
    const char* lang;
    std::vector<QString> captions;
};

void PrintTo(const CaptionCase& c, std::ostream* os) {
    *os << '"' << c.lang << '"';
}

const std::vector<QString> English = {"", "Seq", "User's name", "Date", "Time", "Computer's name"};
const std::vector<QString> Thai = {"",
                                   QString::fromUtf8("ลำดับ"),
                                   QString::fromUtf8("ชื่อผู้ใช้"),
                                   QString::fromUtf8("วันที่"),
                                   QString::fromUtf8("เวลา"),
                                   QString::fromUtf8("ชื่อเครื่อง")};

class UsersPageCaptions : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(UsersPageCaptions, FollowTheLanguage) {
    UsersPageBase page(testing::Engines().front(), QString::fromUtf8(GetParam().lang));
    page.Open();

    std::vector<QString> shown;
    for (int c = 0; c < page.window_->LV1->model()->columnCount(); ++c) {
        shown.push_back(page.window_->LV1->model()->headerData(c, Qt::Horizontal).toString());
    }
    EXPECT_EQ(shown, GetParam().captions);
}

INSTANTIATE_TEST_SUITE_P(Languages, UsersPageCaptions,
                         ::testing::Values(CaptionCase{"EN", English}, CaptionCase{"en", Thai},
                                           CaptionCase{"TH", Thai}, CaptionCase{"", Thai},
                                           CaptionCase{"EN ", Thai}),
                         [](const ::testing::TestParamInfo<CaptionCase>& param) {
                             return "Lang" + std::to_string(param.index);
                         });

}  // namespace
}  // namespace tarnbeck
