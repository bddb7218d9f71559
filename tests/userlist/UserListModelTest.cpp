#include <gtest/gtest.h>

#include <vector>

#include "platform/RuntimeError.h"
#include "tests/fixtures/userlist/UserListFill.h"

namespace tarnbeck::userlist {
namespace {

using testing::UserListFill;

TEST_F(UserListFill, ListsActiveUsersOldestFirstWithTheirTexts) {
    AddUser(1, "20240302 09:15:00", QString::fromUtf8("สมชาย"), "PC-03");
    AddUser(0, "20240101 07:00:00", "LoggedOff", "PC-01");
    AddUser(2, "20240101 07:00:01", "StatusTwo", "PC-01");
    AddUser(QVariant(), "20240101 07:00:02", "StatusNull", "PC-01");
    AddUser(1, "20240215 17:40:59", "anna", QString::fromUtf8("เครื่อง-1"));
    AddUser(1, "20231231", "eight", "PC-08");  // a bare date: eight characters

    const UserListModel::FillResult result = Fill();

    EXPECT_EQ(result.listed, 3);
    EXPECT_EQ(result.skipped, 0);
    const std::vector<std::vector<QString>> expected = {
        {"1", "eight", "31/12/2023", "20231231", "PC-08"},
        {"2", "anna", "15/02/2024", "17:40:59", QString::fromUtf8("เครื่อง-1")},
        {"3", QString::fromUtf8("สมชาย"), "02/03/2024", "09:15:00", "PC-03"},
    };
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(model_.Text(0, ColBlank), QString());
    EXPECT_EQ(model_.Find(QStringLiteral("anna")), 1);
    EXPECT_EQ(model_.Find(QStringLiteral("LoggedOff")), -1);
}

TEST_F(UserListFill, NoActiveUserEmptiesTheList) {
    AddUser(1, "20240101 08:00:00", "a", "PC");
    Fill();
    ASSERT_EQ(model_.rowCount(), 1);
    db_.exec(QStringLiteral("UPDATE Rpt SET Status = 0"));

    const UserListModel::FillResult result = Fill();

    EXPECT_EQ(model_.rowCount(), 0);
    EXPECT_EQ(result.listed, 0);
    EXPECT_EQ(result.skipped, 0);
    EXPECT_EQ(model_.Find(QStringLiteral("a")), -1);
}

TEST_F(UserListFill, RefillRenumbersAndForgetsOldKeys) {
    AddUser(1, "20240101 08:00:00", "A", "PC-1");
    AddUser(1, "20240101 09:00:00", "B", "PC-2");
    AddUser(1, "20240101 10:00:00", "C", "PC-3");
    Fill();
    ASSERT_EQ(Names(), (std::vector<QString>{"A", "B", "C"}));

    db_.exec(QStringLiteral("UPDATE Rpt SET Status = 0 WHERE Name = 'B'"));
    db_.exec(QStringLiteral("UPDATE Rpt SET Logon = '20240101 07:00:00' WHERE Name = 'C'"));
    const UserListModel::FillResult result = Fill();

    EXPECT_EQ(result.skipped, 0);  // the keys of the earlier fill are gone
    EXPECT_EQ(Names(), (std::vector<QString>{"C", "A"}));
    EXPECT_EQ(model_.Text(0, ColSeq), "1");
    EXPECT_EQ(model_.Text(1, ColSeq), "2");
    EXPECT_EQ(model_.Find(QStringLiteral("B")), -1);
    EXPECT_EQ(model_.Find(QStringLiteral("A")), 1);
}

// A record that cannot be listed is skipped; the records around it are listed.
struct BadRecordCase {
    const char* what;
    QVariant logon;
    QVariant name;
    QVariant mac;
    int expectedNumber;
    const char* expectedDescription;
};

void PrintTo(const BadRecordCase& c, std::ostream* os) {
    *os << c.what;
}

class UserListBadRecord : public UserListFill,
                          public ::testing::WithParamInterface<BadRecordCase> {};

TEST_P(UserListBadRecord, IsSkippedAndTheFillGoesOn) {
    const BadRecordCase& c = GetParam();
    AddUser(1, "20240101 08:00:00", "first", "PC-1");
    AddUser(1, c.logon, c.name, c.mac);
    AddUser(1, "20240101 10:00:00", "last", "PC-3");

    const UserListModel::FillResult result = Fill();

    EXPECT_EQ(Names(), (std::vector<QString>{"first", "last"})) << c.what;
    EXPECT_EQ(model_.Text(1, ColSeq), "2") << c.what;
    EXPECT_EQ(result.listed, 2);
    EXPECT_EQ(result.skipped, 1);
    EXPECT_EQ(result.firstErrorNumber, c.expectedNumber);
    EXPECT_EQ(result.firstErrorDescription, c.expectedDescription);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserListBadRecord,
    ::testing::Values(BadRecordCase{"DuplicateName", "20240101 09:00:00", "first", "PC-2", 35602,
                                    "Key is not unique in collection"},
                      BadRecordCase{"NullName", "20240101 09:00:00", QVariant(), "PC-2", 94,
                                    "Invalid use of Null"},
                      BadRecordCase{"NullLogon", QVariant(), "middle", "PC-2", 94,
                                    "Invalid use of Null"},
                      BadRecordCase{"NullMac", "20240101 09:00:00", "middle", QVariant(), 94,
                                    "Invalid use of Null"},
                      // The Name is checked as a key before Logon and Mac are read.
                      BadRecordCase{"DuplicateNameWithNullMac", "20240101 09:00:00", "first",
                                    QVariant(), 35602, "Key is not unique in collection"}));

TEST_F(UserListFill, ReportsTheFirstOfSeveralSkipsAndCountsThemAll) {
    AddUser(1, "20240101 08:00:00", "a", QVariant());  // Null Mac first
    AddUser(1, "20240101 09:00:00", "b", "PC");
    AddUser(1, "20240101 10:00:00", "b", "PC");         // duplicate
    AddUser(1, "20240101 11:00:00", QVariant(), "PC");  // Null Name
    AddUser(1, "20240101 12:00:00", "a", "PC");         // "a" was skipped, so it is no key yet

    const UserListModel::FillResult result = Fill();

    EXPECT_EQ(Names(), (std::vector<QString>{"b", "a"}));
    EXPECT_EQ(result.skipped, 3);
    EXPECT_EQ(result.firstErrorNumber, err::InvalidUseOfNull);
}

TEST_F(UserListFill, KeysAreCaseSensitive) {
    AddUser(1, "20240101 08:00:00", "Somchai", "PC-1");
    AddUser(1, "20240101 09:00:00", "somchai", "PC-2");
    EXPECT_EQ(Fill().skipped, 0);
    EXPECT_EQ(model_.rowCount(), 2);
}

TEST_F(UserListFill, MissingFieldFailsTheFillAndLeavesTheListEmpty) {
    AddUser(1, "20240101 08:00:00", "a", "PC");
    Fill();
    try {
        Fill(QStringLiteral("SELECT Name, Logon FROM Rpt"));
        FAIL() << "expected a RuntimeError";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), 3265);
    }
    EXPECT_EQ(model_.rowCount(), 0);
}

// More rows than a 16-bit counter can number, with keys spread over a growing index.
TEST_F(UserListFill, ListsMoreThan32767Rows) {
    constexpr int Count = 40000;
    db_.exec(QStringLiteral(
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                 "INSERT INTO Rpt(Status, Logon, Name, Mac) "
                 "SELECT 1, printf('20240101 %08d', i), 'user' || i, 'PC' FROM n")
                 .arg(Count));

    const UserListModel::FillResult result = Fill();

    EXPECT_EQ(result.listed, Count);
    EXPECT_EQ(result.skipped, 0);
    ASSERT_EQ(model_.rowCount(), Count);
    EXPECT_EQ(model_.Text(Count - 1, ColSeq), "40000");
    EXPECT_EQ(model_.Text(Count - 1, ColName), "user40000");
    EXPECT_EQ(model_.Text(32767, ColSeq), "32768");
    for (int i : {1, 777, 32767, 32768, Count}) {
        EXPECT_EQ(model_.Find(QStringLiteral("user%1").arg(i)), i - 1) << i;
    }
    EXPECT_EQ(model_.Find(QStringLiteral("user0")), -1);
}

// A name met many times is listed once, at its first record; the index then finds it, and
// the rows after the copies close up in order.
TEST_F(UserListFill, ManyCopiesOfANameListOnlyTheFirst) {
    db_.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO Rpt(Status, Logon, Name, Mac) "
        "SELECT 1, printf('20240101 %08d', i), CASE WHEN i % 3 = 0 THEN 'user' || i ELSE 'same' "
        "END, 'PC' || i FROM n"));

    const UserListModel::FillResult result = Fill();

    EXPECT_EQ(result.listed, 1001);
    EXPECT_EQ(result.skipped, 1999);
    EXPECT_EQ(result.firstErrorNumber, err::KeyNotUnique);
    ASSERT_EQ(model_.rowCount(), 1001);
    EXPECT_EQ(model_.Text(0, ColName), "same");
    EXPECT_EQ(model_.Text(0, ColComputer), "PC1");
    EXPECT_EQ(model_.Text(1, ColName), "user3");
    EXPECT_EQ(model_.Text(1000, ColName), "user3000");
    EXPECT_EQ(model_.Text(1000, ColSeq), "1001");
    EXPECT_EQ(model_.Find(QStringLiteral("same")), 0);
    EXPECT_EQ(model_.Find(QStringLiteral("user2997")), 999);
}

// Bytes that are not UTF-8 show as replacement characters, and names that show alike are
// one key, as they would be once converted to text.
TEST_F(UserListFill, BytesThatAreNotUtf8ShowAsReplacementCharacters) {
    db_.exec(QStringLiteral(
        "INSERT INTO Rpt VALUES (1, '20240101 08:00:00', CAST(x'41ff' AS TEXT), 'PC-1');"
        "INSERT INTO Rpt VALUES (1, '20240101 09:00:00', CAST(x'41fe' AS TEXT), 'PC-2');"
        "INSERT INTO Rpt VALUES (1, CAST(x'3230323430313032c0' AS TEXT), 'B', CAST(x'e0b8' AS "
        "TEXT));"));

    const UserListModel::FillResult result = Fill();

    EXPECT_EQ(result.skipped, 1);
    EXPECT_EQ(result.firstErrorNumber, err::KeyNotUnique);
    EXPECT_EQ(Names(), (std::vector<QString>{QStringLiteral("A\uFFFD"), "B"}));
    EXPECT_EQ(model_.Text(1, ColDate), "02/01/2024");
    EXPECT_EQ(model_.Text(1, ColComputer), QStringLiteral("\uFFFD\uFFFD"));
    EXPECT_EQ(model_.Find(QStringLiteral("A\uFFFD")), 0);
}

// A text is checked whole whatever its length and wherever its odd bytes stand: a name
// with bytes that are not UTF-8 is keyed as the replacement characters it shows (so a
// second name that shows alike is a duplicate), a good one as it is, and the rows around
// stay whole.
TEST_F(UserListFill, EveryTextIsCheckedWholeWhateverItsLength) {
    const struct {
        QByteArray odd;
        QByteArray other;  // shown like `odd` when both are bad
        bool bad;
    } kinds[] = {{"\xff", "\xfe", true}, {"\xc3\xa9", "\xc3\xaa", false}};
    std::vector<QString> names;
    std::vector<QString> computers;
    int row = 0;
    const auto add = [&](const QByteArray& name, const QByteArray& mac) {
        db_.exec(QStringLiteral("INSERT INTO Rpt VALUES (1, '20240101 %1', CAST(x'%2' AS TEXT), "
                                "CAST(x'%3' AS TEXT))")
                     .arg(row++, 6, 10, QChar(u'0'))
                     .arg(QString::fromLatin1(name.toHex()), QString::fromLatin1(mac.toHex())));
    };
    for (const int length : {1, 7, 8, 12, 16, 17, 24, 33, 70000}) {
        for (const int at : {0, length / 2, length - 1}) {
            for (const auto& kind : kinds) {
                QByteArray text(length, 'a');
                text.replace(at, 1, kind.odd);
                QByteArray alike(length, 'a');
                alike.replace(at, 1, kind.other);
                const QByteArray name = QByteArray::number(row) + text;
                add(name, text);
                names.push_back(QString::fromUtf8(name));
                computers.push_back(QString::fromUtf8(text));
                add(QByteArray::number(row - 1) + alike, "PC");
                if (!kind.bad) {
                    names.push_back(QString::fromUtf8(QByteArray::number(row - 2) + alike));
                    computers.push_back(QStringLiteral("PC"));
                }
            }
        }
    }

    Fill();

    EXPECT_EQ(Names(), names);
    EXPECT_EQ(Column(ColComputer), computers);
}

// A site's file whose users table declares no column types keeps numbers as numbers; they
// are listed as their decimal text, also when several texts of one row are numbers.
TEST_F(UserListFill, NumbersInTheTextColumnsAreListedAsText) {
    db_.exec(
        QStringLiteral("DROP TABLE Rpt; CREATE TABLE Rpt(Status, Logon, Name, Mac);"
                       "INSERT INTO Rpt VALUES (1, 20240101, 1234567890123, 4.5);"
                       "INSERT INTO Rpt VALUES (1, '20240102 08:00:00', 77, 'PC-2');"));

    Fill();

    EXPECT_EQ(Rows(), (std::vector<std::vector<QString>>{
                          {"1", "1234567890123", "01/01/2024", "20240101", "4.5"},
                          {"2", "77", "02/01/2024", "08:00:00", "PC-2"}}));
}

// Texts far longer than a pool block are kept whole, between ordinary rows.
TEST_F(UserListFill, VeryLongTextsAreKeptWhole) {
    const QString longName = QString(200000, QChar(u'ก')) + QStringLiteral("x");
    const QString longMac = QString(70000, QChar(u'M'));
    AddUser(1, "20240101 08:00:00", "before", "PC-1");
    AddUser(1, "20240101 09:00:00", longName, longMac);
    AddUser(1, "20240101 10:00:00", "after", "PC-3");

    Fill();

    EXPECT_EQ(Names(), (std::vector<QString>{"before", longName, "after"}));
    EXPECT_EQ(model_.Text(1, ColComputer), longMac);
    EXPECT_EQ(model_.Find(longName), 1);
    EXPECT_EQ(model_.Text(2, ColComputer), "PC-3");
}

// Type-ahead: from a row on, wrapping to the top, any case, Thai and Latin.
TEST_F(UserListFill, FindsTheNextNameStartingWithTypedText) {
    AddUser(1, "20240101 08:00:00", "Anna Keller", "PC-1");
    AddUser(1, "20240101 09:00:00", QString::fromUtf8("สมชาย ใจดี"), "PC-2");
    AddUser(1, "20240101 10:00:00", "admin", "PC-3");
    AddUser(1, "20240101 11:00:00", QString::fromUtf8("สุดารัตน์ บุญมา"), "PC-4");
    Fill();
    struct Case {
        const char* typed;
        int from;
        int row;
    };
    const Case cases[] = {
        {"a", 0, 0}, {"A", 1, 2}, {"an", 1, 0},       {"ANNA K", 0, 0}, {"adm", 3, 2}, {"ส", 0, 1},
        {"สุ", 0, 3}, {"ส", 2, 3}, {"สมชาย ใจ", 3, 1}, {"x", 0, -1},     {"", 2, 2},    {"a", 9, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model_.FindNameStartingWith(QString::fromUtf8(c.typed), c.from), c.row)
            << c.typed << " from " << c.from;
    }
}

// The copied table: captions without the blank column, then the rows asked for, tab
// separated, every line ended; tabs and line breaks inside a text become spaces.
TEST_F(UserListFill, CopyTextIsATableWithTheCaptionsFirst) {
    AddUser(1, "20240101 08:00:00", "Anna", "PC-1");
    AddUser(1, "20231231 23:59:59", QString::fromUtf8("สม\tชาย"), "PC\r\n2");
    AddUser(1, "2024010", "x", "");
    Fill();
    model_.SetCaptions({"", "Seq", "User's name", "Date", "Time", "Computer's name"});

    EXPECT_EQ(model_.CopyText({0, 1, 2}).toUtf8(),
              QByteArray("Seq\tUser's name\tDate\tTime\tComputer's name\n"
                         "1\tสม ชาย\t31/12/2023\t23:59:59\tPC  2\n"
                         "2\tx\t0/01/2024\t2024010\t\n"
                         "3\tAnna\t01/01/2024\t08:00:00\tPC-1\n"));
    model_.SetCaptions({"", "ลำดับ", "ชื่อผู้ใช้", "วันที่", "เวลา", "ชื่อเครื่อง"});
    EXPECT_EQ(model_.CopyText({0, 2}).toUtf8(),
              QByteArray("ลำดับ\tชื่อผู้ใช้\tวันที่\tเวลา\tชื่อเครื่อง\n"
                         "1\tสม ชาย\t31/12/2023\t23:59:59\tPC  2\n"
                         "3\tAnna\t01/01/2024\t08:00:00\tPC-1\n"));
    EXPECT_EQ(model_.CopyText({}).toUtf8(), QByteArray("ลำดับ\tชื่อผู้ใช้\tวันที่\tเวลา\tชื่อเครื่อง\n"));
}

// Whatever a text editor or a spreadsheet would take as the end of a line or of the text
// (the other line breaks, NUL, the other control characters) is copied as a space too, so
// that a hostile name cannot cut the table or the paste short.
TEST_F(UserListFill, CopyTextKeepsTheTableShapeWhateverTheNamesHold) {
    db_.exec(QStringLiteral(
        "INSERT INTO Rpt VALUES (1, '20240101 08:00:00', CAST(x'41004200' AS TEXT), 'P' || "
        "char(11) || 'C' || char(12));"
        "INSERT INTO Rpt VALUES (1, '20240101 09:00:00', 'a' || char(8232) || 'b' || "
        "char(8233), 'x' || char(133) || 'y' || char(27) || char(127));"));
    Fill();
    model_.SetCaptions({"", "S", "N", "D", "T", "C"});

    EXPECT_EQ(model_.CopyText({0, 1}), QStringLiteral("S\tN\tD\tT\tC\n"
                                                      "1\tA B \t01/01/2024\t08:00:00\tP C \n"
                                                      "2\ta b \t01/01/2024\t09:00:00\tx y  \n"));
}

// Date and time cut from the log-on text; parts beyond its end give what exists.
TEST(UserListModel, DateAndTimeFromLogonText) {
    struct Case {
        const char16_t* logon;
        const char16_t* date;
        const char16_t* time;
    };
    const Case cases[] = {
        {u"20240315 08:05:09", u"15/03/2024", u"08:05:09"},
        {u"20240315", u"15/03/2024", u"20240315"},
        {u"2024031", u"1/03/2024", u"2024031"},
        {u"202403", u"/03/2024", u"202403"},
        {u"20245", u"/5/2024", u"20245"},
        {u"202", u"//202", u"202"},
        {u"", u"//", u""},
        {u"2024-03-15T08:05:09", u"3-/-0/2024", u"08:05:09"},
    };
    for (const Case& c : cases) {
        const QStringView logon(c.logon);
        EXPECT_EQ(UserListModel::LogonDate(logon), QStringView(c.date))
            << logon.toString().toStdString();
        EXPECT_EQ(UserListModel::LogonTime(logon), QStringView(c.time))
            << logon.toString().toStdString();
    }
}

TEST_F(UserListFill, HeadersAndAlignments) {
    UserListModel& model = model_;
    model.SetCaptions({"", "Seq", "User's name", "Date", "Time", "Computer's name"});
    AddUser(1, "20240101 08:00:00", "a", "PC");
    Fill();

    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment centre = Qt::AlignHCenter | Qt::AlignVCenter;
    const Qt::Alignment expected[] = {left, centre, left, centre, centre, left};
    const char* captions[] = {"", "Seq", "User's name", "Date", "Time", "Computer's name"};
    ASSERT_EQ(model.columnCount(), 6);
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), captions[c]);
        const auto alignment = model.data(model.index(0, c), Qt::TextAlignmentRole).toInt();
        EXPECT_EQ(alignment, expected[c].toInt()) << c;
    }
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "1");
    EXPECT_FALSE(model.index(0, 0).data(Qt::DecorationRole).isValid());
}

}  // namespace
}  // namespace tarnbeck::userlist
