#include <gtest/gtest.h>

#include <QAccessible>
#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <optional>
#include <vector>

#include "platform/MessageBox.h"
#include "tests/fixtures/UsersWindow.h"

namespace tarnbeck {
namespace {

using testing::Engine;
using testing::UsersWindowBase;
using userlist::UserListModel;
// On the encrypted file only.
using UsersPageFile = testing::UsersWindow;

const QString UsersTitle = UsersWindowBase::UsersTitle;

// The users page on each engine.
class UsersPage : public UsersWindowBase, public ::testing::TestWithParam<Engine> {
  public:
    UsersPage() : UsersWindowBase(GetParam()) {}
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
    EXPECT_EQ(Column(userlist::ColSeq), (std::vector<QString>{"1", "2", "3"}));
    EXPECT_EQ(Column(userlist::ColDate),
              (std::vector<QString>{"01/03/2024", "01/03/2024", "01/03/2024"}));
    EXPECT_EQ(Column(userlist::ColTime),
              (std::vector<QString>{"20240301", "08:00:00", "10:00:00"}));
    EXPECT_EQ(Column(userlist::ColComputer), (std::vector<QString>{"PC-2", "PC-1", "PC-3"}));
    EXPECT_EQ(window_->LV1->model(), window_->userList());
    EXPECT_TRUE(messages_.messages().empty());
}

TEST_P(UsersPage, ColumnsHaveTheirWidthsAndTheFirstIsHidden) {
    db_->addUser(1, "20240301 08:00:00", "A", "PC-1");
    Open();

    const int widths[] = {0, 40, 100, 80, 73, 120};
    QHeaderView* header = window_->LV1->horizontalHeader();
    ASSERT_EQ(header->count(), 6);
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(header->sectionSize(c), widths[c]) << c;
    }
    EXPECT_TRUE(window_->LV1->model()->headerData(0, Qt::Horizontal).toString().isEmpty());
    // The first column a person sees is the sequence number.
    EXPECT_EQ(window_->LV1->indexAt(QPoint(2, 2)).column(), userlist::ColSeq);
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
    EXPECT_EQ(Column(userlist::ColSeq), (std::vector<QString>{"1", "2"}));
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

// What the list shows: its rows may be out of date or part of the list after a read that
// failed, and say so (greyed, with a line at the bottom of the list and the list's
// description for screen readers) until a read succeeds; records that could not be listed
// are not a failed read, but the list says that it is not whole (its rows not greyed).
TEST_P(UsersPage, AListThatCouldNotBeReadAgainSaysSoUntilARefreshSucceeds) {
    db_->addUser(1, "20240301 08:00:00", "A", "PC-1");
    db_->addUser(1, "20240301 09:00:00", QString::fromUtf8("สมชาย ใจดี"), "PC-2");
    Open();
    window_->cmdTab[1]->setFocus();
    const QImage current = ListPicture();
    EXPECT_TRUE(Notice().isEmpty());
    EXPECT_GT(DarkPixels(current), 0) << "rows in black";

    db_->exec(QStringLiteral("ALTER TABLE Rpt RENAME TO RptAway"));
    PressF5(window_->LV1);
    ASSERT_EQ(messages_.messages().size(), 1U);
    EXPECT_EQ(Names(), (std::vector<QString>{"A", QString::fromUtf8("สมชาย ใจดี")}));
    EXPECT_EQ(Notice(), QString::fromUtf8("รายชื่อนี้อาจไม่เป็นปัจจุบันหรือไม่ครบ กด F5 เพื่ออ่านใหม่"));
    const QImage stale = ListPicture();
    EXPECT_EQ(DarkPixels(stale.copy(0, 0, stale.width(), stale.height() / 2)), 0)
        << "the rows are greyed";
    EXPECT_GT(DarkPixels(stale.copy(0, stale.height() / 2, stale.width(), stale.height() / 2)), 0)
        << "the notice's line at the bottom";

    db_->exec(QStringLiteral("ALTER TABLE RptAway RENAME TO Rpt"));
    db_->addUser(1, "20240301 10:00:00", "B", "PC-3");
    db_->addUser(1, "20240301 11:00:00", "B", "PC-4");  // cannot be listed: a second "B"
    messages_.clear();
    PressF5(window_->LV1);
    ASSERT_EQ(messages_.messages().size(), 1U);  // the second "B"
    EXPECT_EQ(Notice(), QString::fromUtf8("รายชื่อนี้ไม่ครบ: มี 1 รายการที่แสดงไม่ได้"));
    const QImage partial = ListPicture();
    EXPECT_GT(DarkPixels(partial.copy(0, 0, partial.width(), partial.height() / 2)), 0)
        << "the rows in black again";

    db_->exec(QStringLiteral("UPDATE Rpt SET Status = 0 WHERE Mac = 'PC-4'"));
    PressF5(window_->LV1);
    EXPECT_TRUE(Notice().isEmpty());

    db_->exec(QStringLiteral("DELETE FROM Rpt"));
    db_->exec(QStringLiteral("ALTER TABLE Rpt RENAME TO RptAway"));
    PressF5(window_->LV1);  // fails again: the old rows stay, greyed
    db_->exec(QStringLiteral("ALTER TABLE RptAway RENAME TO Rpt"));
    PressF5(window_->LV1);  // nobody is logged on now: an empty list, and nothing to say
    EXPECT_EQ(List().rowCount(), 0);
    EXPECT_TRUE(Notice().isEmpty());
    EXPECT_EQ(DarkPixels(ListPicture()), 0);
}

// F5 ends its read before it returns, with a sort chosen and with records it skipped, so
// the site's other programs can write at once.
TEST_P(UsersPage, F5LeavesTheDataWritableForOtherPrograms) {
    db_->addUser(1, "20240301 08:00:00", "A", "PC-1");
    db_->addUser(1, "20240301 09:00:00", "B", "PC-2");
    db_->addUser(1, "20240301 10:00:00", "A", "PC-3");
    Open();
    window_->LV1->sortByColumn(userlist::ColName, Qt::DescendingOrder);

    PressF5(window_->LV1);

    EXPECT_EQ(Names(), (std::vector<QString>{"B", "A"}));
    EXPECT_NO_THROW(db_->checkNothingHeld());
    EXPECT_NO_THROW(db_->addUser(1, "20240301 11:00:00", "C", "PC-4"));
    EXPECT_NO_THROW(db_->exec(QStringLiteral("UPDATE Rpt SET Status = 0 WHERE Name = 'B'")));
}

// A site's own file without the index is read as it is: the program never adds one.
TEST_F(UsersPageFile, ReadsAFileWithoutTheLogonIndexAndLeavesItSo) {
    db_->exec(QStringLiteral("DROP INDEX RptStatusLogon"));
    db_->addUser(1, "20240301 09:00:00", "B", "PC-2");
    db_->addUser(1, "20240301 08:00:00", "A", "PC-1");
    Open();
    PressF5(window_->LV1);

    EXPECT_EQ(Names(), (std::vector<QString>{"A", "B"}));
    EXPECT_EQ(
        db_->column(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index'")),
        (std::vector<QByteArray>{"0"}));
}

// The shape of the program's override cursor, or nothing when there is none.
std::optional<Qt::CursorShape> OverrideCursor() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr ? std::optional(cursor->shape()) : std::nullopt;
}

// Services whose clock makes every piece of work look slow (each look is a second later)
// or quick (the clock stands still); `looks` counts the looks.
WindowServices WithClock(bool slow, int* looks = nullptr) {
    WindowServices services = WindowServices::Default();
    services.clock = [slow, looks, now = std::chrono::steady_clock::time_point{}]() mutable {
        if (looks != nullptr) {
            ++*looks;
        }
        return slow ? now += std::chrono::seconds(1) : now;
    };
    return services;
}

// The busy cursor shows while a slow fill runs (seen as the fill hands its rows to the view),
// is gone when F5 returns, and never shows for a quick one.
TEST_P(UsersPage, BusyCursorShowsOnlyWhileASlowRefreshRuns) {
    db_->addUser(1, "20240301 08:00:00", "A", "PC-1");
    for (const bool slow : {true, false}) {
        Open(WithClock(slow));
        EXPECT_FALSE(OverrideCursor()) << "after start-up, slow " << slow;
        std::vector<std::optional<Qt::CursorShape>> duringFill;
        QObject::connect(&List(), &QAbstractItemModel::modelReset,
                         [&duringFill] { duringFill.push_back(OverrideCursor()); });

        PressF5(window_->LV1);

        const std::optional<Qt::CursorShape> expected =
            slow ? std::optional(Qt::WaitCursor) : std::nullopt;
        EXPECT_EQ(duringFill, (std::vector<std::optional<Qt::CursorShape>>{expected})) << slow;
        EXPECT_FALSE(OverrideCursor()) << "after F5, slow " << slow;
        EXPECT_EQ(Names(), (std::vector<QString>{"A"}));
    }
    EXPECT_TRUE(messages_.messages().empty());
}

// A slow refresh that fails puts the cursor back before its error box shows: records it
// could not list (the cursor showed while the rows were filled), and a query that fails
// late in a long scan (the busy cursor was consulted while the query ran, after the clock
// had already passed the tenth of a second).
TEST_F(UsersPageFile, AFailingSlowRefreshPutsTheCursorBackBeforeItsBox) {
    struct Case {
        const char* what;
        QString change;
        const char* prompt;
        bool fills;
    };
    const Case cases[] = {
        {"duplicate name",
         QStringLiteral("INSERT INTO Rpt VALUES (1, '20240301 09:00:00', 'A', 'PC-2')"),
         "35602  Key is not unique in collection", true},
        {"query fails late",
         QStringLiteral("DROP TABLE Rpt; CREATE VIEW Rpt AS WITH RECURSIVE n(i) AS (SELECT 1 "
                        "UNION ALL SELECT i + 1 FROM n WHERE i < 50000) SELECT 1 AS Status, "
                        "printf('2024%08d', i) AS Logon, 'u' || i AS Name, CASE WHEN i = 50000 "
                        "THEN abs(-9223372036854775807 - 1) ELSE 'PC' END AS Mac FROM n"),
         "1  integer overflow, in the database file %1", false},
    };
    db_->addUser(1, "20240301 08:00:00", "A", "PC-1");
    int looks = 0;
    Open(WithClock(true, &looks));
    for (const Case& c : cases) {
        db_->exec(c.change);
        std::vector<QString> prompts;
        std::vector<std::optional<Qt::CursorShape>> atBox;
        MessageBoxHook previous = SetMessageBoxHook([&](const MessageRecord& m) {
            prompts.push_back(QString::fromStdString(m.prompt));
            atBox.push_back(OverrideCursor());
        });
        std::vector<std::optional<Qt::CursorShape>> duringFill;
        const QMetaObject::Connection watch =
            QObject::connect(&List(), &QAbstractItemModel::modelReset,
                             [&duringFill] { duringFill.push_back(OverrideCursor()); });
        looks = 0;

        PressF5(window_->LV1);

        SetMessageBoxHook(std::move(previous));
        QObject::disconnect(watch);
        const QString prompt = QString::fromLatin1(c.prompt);
        EXPECT_EQ(prompts,
                  (std::vector<QString>{
                      prompt.contains(QLatin1String("%1")) ? prompt.arg(db_->location()) : prompt}))
            << c.what;
        EXPECT_EQ(atBox, (std::vector<std::optional<Qt::CursorShape>>{std::nullopt})) << c.what;
        EXPECT_FALSE(OverrideCursor()) << c.what;
        if (c.fills) {
            EXPECT_EQ(duringFill, (std::vector<std::optional<Qt::CursorShape>>{Qt::WaitCursor}));
        } else {
            EXPECT_TRUE(duringFill.empty());
            EXPECT_GE(looks, 2) << "the query never reached the busy cursor";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, UsersPage, ::testing::ValuesIn(testing::Engines()),
                         testing::EngineName());

// No database file in Common: the window was never able to open one.
class UsersPageWithoutDatabase : public UsersPageFile {
  protected:
    UsersPageWithoutDatabase() : UsersPageFile(QStringLiteral("TH"), false) {}
};

TEST_F(UsersPageWithoutDatabase, StartUpIsSilentAndF5ShowsTheBox) {
    Open();
    EXPECT_TRUE(Boxes(UsersTitle).empty());  // start-up reports only the failed open
    EXPECT_EQ(List().rowCount(), 0);
    // The empty list does not look like a list of nobody: it says it could not be read.
    EXPECT_EQ(Notice(), QString::fromUtf8("อ่านรายชื่อผู้ใช้จากฐานข้อมูลไม่ได้ กด F5 เพื่ออ่านใหม่"));
    window_->cmdTab[1]->setFocus();
    EXPECT_GT(DarkPixels(ListPicture()), 0) << "the notice is shown in the list";
    messages_.clear();

    PressF5(window_->LV1);
    PressF5(window_->txtip[2]);

    ASSERT_EQ(messages_.messages().size(), 2U);
    for (const testing::ShownMessage& m : messages_.messages()) {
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
    UsersWindowBase page(testing::Engines().front(), QString::fromUtf8(GetParam().lang));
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
