#include <gtest/gtest.h>

#include <QPersistentModelIndex>
#include <QRandomGenerator>
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "tests/fixtures/userlist/UserListFill.h"

namespace tarnbeck::userlist {
namespace {

using testing::UserListFill;

struct SortCase {
    const char* what;
    int column;
    Qt::SortOrder order;
    std::vector<QString> names;  // top to bottom
};

void PrintTo(const SortCase& c, std::ostream* os) {
    *os << c.what;
}

// Six users in log-on order (the numbers they keep): dates across month and year ends,
// two on one day, Thai names with and without a leading vowel, Latin names in both cases,
// computers that sort differently as text and as names.
class UserListSort : public UserListFill, public ::testing::WithParamInterface<SortCase> {
  protected:
    UserListSort() {
        AddUser(1, "20231231 23:59:59", QString::fromUtf8("ไก่"), "PC-10");
        AddUser(1, "20240102 06:00:00", "zed", "pc-2");
        AddUser(1, "20240102 07:00:00", QString::fromUtf8("กา"), "PC-2");
        AddUser(1, "20240131 06:30:00", "Anna", "PC-1");
        AddUser(1, "20240201 08:15:00", QString::fromUtf8("เขียว"), "PC-10");
        AddUser(1, "20250101 12:00:00", "anna", "ACC");
        Fill();
        for (int row = 0; row < model_.rowCount(); ++row) {
            seqOf_[model_.Text(row, ColName)] = model_.Text(row, ColSeq);
        }
    }

    std::map<QString, QString> seqOf_;
};

const QString Kai = QString::fromUtf8("ไก่");
const QString Ka = QString::fromUtf8("กา");
const QString Khiao = QString::fromUtf8("เขียว");

TEST_P(UserListSort, ShowsRowsInTheColumnsOrderAndKeepsTheirNumbers) {
    const SortCase& c = GetParam();

    model_.sort(c.column, c.order);

    EXPECT_EQ(Names(), c.names);
    for (int row = 0; row < model_.rowCount(); ++row) {
        EXPECT_EQ(model_.Text(row, ColSeq), seqOf_[model_.Text(row, ColName)]) << row;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Columns, UserListSort,
    ::testing::Values(
        SortCase{
            "LogOnOrder", ColBlank, Qt::AscendingOrder, {Kai, "zed", Ka, "Anna", Khiao, "anna"}},
        SortCase{
            "SeqDescending", ColSeq, Qt::DescendingOrder, {"anna", Khiao, "Anna", Ka, "zed", Kai}},
        // Thai by consonant (leading vowels skipped), then Latin alphabetically, lower case
        // before upper case of the same letters.
        SortCase{
            "NameAscending", ColName, Qt::AscendingOrder, {Ka, Kai, Khiao, "anna", "Anna", "zed"}},
        SortCase{"NameDescending",
                 ColName,
                 Qt::DescendingOrder,
                 {"zed", "Anna", "anna", Khiao, Kai, Ka}},
        // Dates as dates, not as the day/month/year text; one day's users keep their order.
        SortCase{
            "DateAscending", ColDate, Qt::AscendingOrder, {Kai, "zed", Ka, "Anna", Khiao, "anna"}},
        SortCase{"DateDescending",
                 ColDate,
                 Qt::DescendingOrder,
                 {"anna", Khiao, "Anna", "zed", Ka, Kai}},
        SortCase{
            "TimeAscending", ColTime, Qt::AscendingOrder, {"zed", "Anna", Ka, Khiao, "anna", Kai}},
        SortCase{"TimeDescending",
                 ColTime,
                 Qt::DescendingOrder,
                 {Kai, "anna", Khiao, Ka, "Anna", "zed"}},
        // Equal computers keep the log-on order in both directions; numbers in them sort
        // by value ("PC-2" before "PC-10").
        SortCase{"ComputerAscending",
                 ColComputer,
                 Qt::AscendingOrder,
                 {"anna", "Anna", "zed", Ka, Kai, Khiao}},
        SortCase{"ComputerDescending",
                 ColComputer,
                 Qt::DescendingOrder,
                 {Kai, Khiao, Ka, "zed", "Anna", "anna"}}),
    [](const ::testing::TestParamInfo<SortCase>& param) { return param.param.what; });

// Names and computers with numbers sort as people count them ("PC-2" before "PC-10"),
// Thai digits too, and the Thai order around them stays.
TEST_F(UserListFill, NumbersInNamesSortByTheirValue) {
    const std::vector<QString> ascending = {
        QString::fromUtf8("กา"),      QString::fromUtf8("ไก่"),       QString::fromUtf8("เครื่อง๒"),
        QString::fromUtf8("เครื่อง๑๐"), QString::fromUtf8("เครื่อง๑๐๐"), QStringLiteral("PC-2"),
        QStringLiteral("PC-10"),      QStringLiteral("PC-100"),      QStringLiteral("user"),
        QStringLiteral("user9"),      QStringLiteral("user10"),      QStringLiteral("user10a"),
    };
    // Logged on in an order unlike either sort.
    const std::size_t count = ascending.size();
    for (std::size_t i = 0; i < count; ++i) {
        const QString& text = ascending[(i * 5 + 3) % count];
        AddUser(1, QStringLiteral("20240101 %1").arg(i, 8, 10, QChar(u'0')), text, text);
    }
    Fill();
    const std::vector<QString> descending(ascending.rbegin(), ascending.rend());
    for (const int column : {int(ColName), int(ColComputer)}) {
        SCOPED_TRACE(column);
        model_.sort(column, Qt::AscendingOrder);
        EXPECT_EQ(Column(column), ascending);
        model_.sort(column, Qt::DescendingOrder);
        EXPECT_EQ(Column(column), descending);
    }
}

// Dates of users who logged on the same day sort by day first, whatever the year's text.
TEST_F(UserListFill, DatesSortByYearMonthAndDay) {
    AddUser(1, "20240301 08:00:00", "march", "PC");
    AddUser(1, "20231215 08:00:00", "december", "PC");
    AddUser(1, "20240105 08:00:00", "january", "PC");
    AddUser(1, "20240229 08:00:00", "february", "PC");
    Fill();
    ASSERT_EQ(Column(ColDate),
              (std::vector<QString>{"15/12/2023", "05/01/2024", "29/02/2024", "01/03/2024"}));

    model_.sort(ColDate, Qt::DescendingOrder);

    EXPECT_EQ(Column(ColDate),
              (std::vector<QString>{"01/03/2024", "29/02/2024", "05/01/2024", "15/12/2023"}));
}

// Log-on texts beyond ASCII sort character by character as the list shows them.
TEST_F(UserListFill, LogonTextsBeyondAsciiSortAsShown) {
    AddUser(1, QString::fromUtf8("๒๕๖๗0101 09:00:00"), "thai digits", "PC");
    AddUser(1, "20240101 10:00:00", "b", "PC");
    AddUser(1, "20240101 08:00:00", "a", "PC");
    Fill();

    model_.sort(ColTime, Qt::AscendingOrder);
    EXPECT_EQ(Names(), (std::vector<QString>{"a", "thai digits", "b"}));
    model_.sort(ColDate, Qt::DescendingOrder);
    EXPECT_EQ(Names(), (std::vector<QString>{"thai digits", "a", "b"}));
}

// Selected and current rows stay with their users when the order changes.
TEST_F(UserListFill, RowsKeepTheirSelectionThroughASort) {
    AddUser(1, "20240101 08:00:00", "c", "PC");
    AddUser(1, "20240101 09:00:00", "a", "PC");
    AddUser(1, "20240101 10:00:00", "b", "PC");
    Fill();
    const QPersistentModelIndex held(model_.index(0, ColName));  // "c"

    model_.sort(ColName, Qt::AscendingOrder);
    EXPECT_EQ(held.row(), 2);
    model_.sort(ColName, Qt::DescendingOrder);
    EXPECT_EQ(held.row(), 0);
    model_.sort(ColBlank, Qt::AscendingOrder);
    EXPECT_EQ(held.row(), 0);
    EXPECT_EQ(held.data().toString(), "c");
}

// A refresh keeps the chosen sort; names it has seen before keep their places, new names
// are placed among them, and names that went are gone. Checked against a list that sorts
// the same rows for the first time, over many refreshes of a changing set of users.
class UserListRefreshSort : public UserListFill,
                            public ::testing::WithParamInterface<std::pair<int, Qt::SortOrder>> {};

TEST_P(UserListRefreshSort, KeepsTheOrderAFreshSortGives) {
    const auto [column, order] = GetParam();
    QRandomGenerator random(20240101);
    const QStringList pieces = {
        QString::fromUtf8("สม"), QString::fromUtf8("เก"),   QString::fromUtf8("ไก่"),
        QString::fromUtf8("กา"), QStringLiteral("An"),      QStringLiteral("an"),
        QStringLiteral("z"),     QStringLiteral("e\u0301"), QStringLiteral("\u00e9"),
        QStringLiteral("PC-1"),  QStringLiteral(" "),       QString()};
    const auto randomText = [&] {
        QString text;
        for (int n = random.bounded(1, 4); n > 0; --n) {
            text += pieces[random.bounded(static_cast<int>(pieces.size()))];
        }
        return text;
    };
    std::set<QString> present;
    model_.sort(column, order);
    for (int refresh = 0; refresh < 12; ++refresh) {
        // Some users log off, others log on (some with a name seen before).
        db_.exec(QStringLiteral("DELETE FROM Rpt WHERE (rowid * 7 + %1) % 4 = 0").arg(refresh));
        for (int i = random.bounded(5, 40); i > 0; --i) {
            AddUser(1, QStringLiteral("2024%1").arg(random.bounded(10000000), 8, 10, QChar(u'0')),
                    randomText(), randomText());
        }
        Fill();
        UserListModel fresh;
        Fill(fresh);
        fresh.sort(column, order);

        ASSERT_EQ(Column(ColSeq), Column(fresh, ColSeq)) << "refresh " << refresh;
        ASSERT_EQ(Names(), Column(fresh, ColName));
    }
}

INSTANTIATE_TEST_SUITE_P(Columns, UserListRefreshSort,
                         ::testing::Values(std::pair{int(ColName), Qt::AscendingOrder},
                                           std::pair{int(ColName), Qt::DescendingOrder},
                                           std::pair{int(ColComputer), Qt::AscendingOrder},
                                           std::pair{int(ColTime), Qt::DescendingOrder}));

}  // namespace
}  // namespace tarnbeck::userlist
