#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QProcess>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <vector>

#include "tests/fixtures/UsersWindow.h"

namespace tarnbeck {
namespace {

using testing::UsersWindow;

// The users list driven as an operator would: header clicks, typing, mouse and keyboard
// selection, Ctrl+C and the context menu. Five users in log-on order.
class UserListView : public UsersWindow {
  protected:
    explicit UserListView(const QString& lang = QStringLiteral("EN")) : UsersWindow(lang) {
        db_->addUser(1, "20231231 23:59:59", "Tom Brennan", "SALES-02");
        db_->addUser(1, "20240101 08:02:10", "Anna Keller", "ACC-PC02");
        db_->addUser(1, "20240131 07:58:41", QString::fromUtf8("สมชาย ใจดี"), "ACC-PC01");
        db_->addUser(1, "20240201 09:05:18", "admin", "SERVER01");
        db_->addUser(1, "20250102 08:15:02", QString::fromUtf8("สุดารัตน์ บุญมา"), "SALES-01");
    }

    void SetUp() override {
        Open();
        window_->cmdTab_GotFocus(1);
        View()->setFocus();
        QApplication::clipboard()->setText(QStringLiteral("before"));
    }

    userlist::UserListModel* Model() const { return window_->userList(); }
    tarnbeck::UserListView* View() const { return window_->LV1; }
    QHeaderView* Header() const { return View()->horizontalHeader(); }

    void ClickHeader(int column) {
        const QPoint at(
            Header()->sectionViewportPosition(column) + Header()->sectionSize(column) / 2,
            Header()->height() / 2);
        QTest::mouseClick(Header()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // What screen readers are told of each column's header besides its caption.
    std::vector<QString> SortDescriptions() const {
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(View());
        std::vector<QString> descriptions;
        for (int column = 0; column < Model()->columnCount(); ++column) {
            QAccessibleInterface* cell = list->tableInterface()->cellAt(0, column);
            const QList<QAccessibleInterface*> headers =
                cell != nullptr ? cell->tableCellInterface()->columnHeaderCells()
                                : QList<QAccessibleInterface*>{};
            descriptions.push_back(headers.isEmpty()
                                       ? QStringLiteral("?")
                                       : headers.first()->text(QAccessible::Description));
        }
        return descriptions;
    }

    QPoint CellCentre(int row, int column) const {
        return View()->visualRect(Model()->index(row, column)).center();
    }

    void ClickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                  int column = userlist::ColName) {
        QTest::mouseClick(View()->viewport(), Qt::LeftButton, modifiers, CellCentre(row, column));
    }

    // Typed text as key presses, Thai letters included (they come with no key code of Qt's).
    void Type(const QString& text) {
        for (const QChar c : text) {
            Qt::Key key = Qt::Key_unknown;
            if (c == u' ') {
                key = Qt::Key_Space;
            } else if (c.isLetter() && c.unicode() < 0x80) {
                key = Qt::Key(Qt::Key_A + (c.toUpper().unicode() - u'A'));
            }
            QTest::sendKeyEvent(QTest::Click, View(), key, QString(c), Qt::NoModifier);
        }
    }

    void Pause() { QTest::qWait(QApplication::keyboardInputInterval() + 100); }

    QImage HeaderPicture() {
        QTest::mouseMove(window_.get(), QPoint(window_->width() - 2, window_->height() - 2));
        QApplication::processEvents();
        return Header()->grab().toImage();
    }

    // Sorts by each column in turn, with header clicks, both ways: the indicator shows in the
    // sorted column's section and leaves every pixel of every caption as it was unsorted.
    void ExpectSortIndicatorsLeaveTheCaptionsWhole() {
        Header()->setSortIndicator(-1, Qt::AscendingOrder);
        const QImage plain = HeaderPicture();
        std::array<QString, userlist::UserListModel::ColumnCount> captions;
        for (int column = 0; column < Model()->columnCount(); ++column) {
            captions[size_t(column)] = Model()->headerData(column, Qt::Horizontal).toString();
        }
        // The sections without their captions, at the same height.
        Header()->setFixedHeight(plain.height());
        Model()->SetCaptions({});
        const QImage bare = HeaderPicture();
        Model()->SetCaptions(captions);
        Header()->setMinimumHeight(0);
        Header()->setMaximumHeight(QWIDGETSIZE_MAX);
        ASSERT_EQ(bare.size(), plain.size());
        ASSERT_EQ(HeaderPicture(), plain);

        for (int column = userlist::ColSeq; column < Model()->columnCount(); ++column) {
            const QRect section(Header()->sectionViewportPosition(column), 0,
                                Header()->sectionSize(column), Header()->height());
            for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                SCOPED_TRACE(captions[size_t(column)].toStdString() + (order ? " down" : " up"));
                ClickHeader(column);
                ASSERT_EQ(Header()->sortIndicatorSection(), column);
                ASSERT_EQ(Header()->sortIndicatorOrder(), order);
                const QImage sorted = HeaderPicture();
                int captionPixels = 0;
                int changed = 0;
                int changedOutside = 0;
                int captionChanged = 0;
                std::vector<int> rowWidths;  // changed pixels of each row the indicator touches
                for (int y = 0; y < plain.height(); ++y) {
                    int inRow = 0;
                    for (int x = 0; x < plain.width(); ++x) {
                        const bool caption = plain.pixel(x, y) != bare.pixel(x, y);
                        const bool differs = sorted.pixel(x, y) != plain.pixel(x, y);
                        captionPixels += caption ? 1 : 0;
                        changed += differs ? 1 : 0;
                        inRow += differs ? 1 : 0;
                        changedOutside += differs && !section.contains(x, y) ? 1 : 0;
                        captionChanged += differs && caption ? 1 : 0;
                    }
                    if (inRow > 0) {
                        rowWidths.push_back(inRow);
                    }
                }
                EXPECT_GT(captionPixels, 0);
                EXPECT_GT(changed, 0) << "the indicator shows";
                EXPECT_EQ(changedOutside, 0) << "the indicator stays in its section";
                EXPECT_EQ(captionChanged, 0) << "the indicator covers part of a caption";
                // As on Windows: an ascending sort's chevron points up (narrow at its top),
                // a descending one's down.
                ASSERT_GE(rowWidths.size(), 2u);
                if (order == Qt::AscendingOrder) {
                    EXPECT_LT(rowWidths.front(), rowWidths.back()) << "points up";
                } else {
                    EXPECT_GT(rowWidths.front(), rowWidths.back()) << "points down";
                }
            }
        }
    }

    int CurrentRow() const { return View()->currentIndex().row(); }
    QString CurrentName() const { return Model()->Text(CurrentRow(), userlist::ColName); }
};

const QString Somchai = QString::fromUtf8("สมชาย ใจดี");
const QString Sudarat = QString::fromUtf8("สุดารัตน์ บุญมา");

TEST_F(UserListView, NothingIsSortedOrSelectedUntilAsked) {
    EXPECT_EQ(Names(),
              (std::vector<QString>{"Tom Brennan", "Anna Keller", Somchai, "admin", Sudarat}));
    EXPECT_EQ(Header()->sortIndicatorSection(), -1);
    EXPECT_TRUE(View()->SelectedRows().empty());
}

// A header click sorts ascending, a second one descending, with the indicator; the rows
// keep their numbers, and F5 keeps the order for the users of the new list.
TEST_F(UserListView, HeaderClicksSortAndF5KeepsTheOrder) {
    ClickHeader(userlist::ColName);
    EXPECT_EQ(Names(),
              (std::vector<QString>{Somchai, Sudarat, "admin", "Anna Keller", "Tom Brennan"}));
    EXPECT_EQ(Column(userlist::ColSeq), (std::vector<QString>{"3", "5", "4", "2", "1"}));
    EXPECT_TRUE(Header()->isSortIndicatorShown());
    EXPECT_EQ(Header()->sortIndicatorSection(), userlist::ColName);
    EXPECT_EQ(Header()->sortIndicatorOrder(), Qt::AscendingOrder);

    EXPECT_EQ(SortDescriptions(), (std::vector<QString>{"", "", "Sorted ascending", "", "", ""}));

    ClickHeader(userlist::ColName);
    EXPECT_EQ(Names(),
              (std::vector<QString>{"Tom Brennan", "Anna Keller", "admin", Sudarat, Somchai}));
    EXPECT_EQ(Header()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(SortDescriptions(), (std::vector<QString>{"", "", "Sorted descending", "", "", ""}));

    db_->exec(QStringLiteral("UPDATE Rpt SET Status = 0 WHERE Name = 'admin'"));
    db_->addUser(1, "20250103 08:00:00", "Bea", "PC-9");
    PressF5(View());
    EXPECT_EQ(Names(),
              (std::vector<QString>{"Tom Brennan", "Bea", "Anna Keller", Sudarat, Somchai}));
    EXPECT_EQ(Column(userlist::ColSeq), (std::vector<QString>{"1", "5", "2", "4", "3"}));
    EXPECT_EQ(Header()->sortIndicatorSection(), userlist::ColName);
    EXPECT_EQ(Header()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_TRUE(messages_.messages().empty());
}

// Dates across month and year ends sort as dates; the first click on another column sorts
// it ascending.
TEST_F(UserListView, DateHeaderSortsByYearMonthAndDay) {
    ClickHeader(userlist::ColName);
    ClickHeader(userlist::ColName);
    ClickHeader(userlist::ColDate);
    EXPECT_EQ(Column(userlist::ColDate),
              (std::vector<QString>{"31/12/2023", "01/01/2024", "31/01/2024", "01/02/2024",
                                    "02/01/2025"}));
    ClickHeader(userlist::ColDate);
    EXPECT_EQ(Column(userlist::ColDate),
              (std::vector<QString>{"02/01/2025", "01/02/2024", "31/01/2024", "01/01/2024",
                                    "31/12/2023"}));
    ClickHeader(userlist::ColTime);
    EXPECT_EQ(Column(userlist::ColTime),
              (std::vector<QString>{"07:58:41", "08:02:10", "08:15:02", "09:05:18", "23:59:59"}));
}

// Every row has one height, from the font, with room for the Thai marks above and below
// the letters: a sort that brings a Latin name to the top does not shrink the rows under
// the Thai ones, nor does a Thai name on top make them tall again.
TEST_F(UserListView, RowsKeepOneHeightWithRoomForThaiWhateverComesFirst) {
    std::vector<int> heights;
    for (const int clicks : {0, 1, 1}) {  // log-on order (Latin first), Thai first, Latin first
        for (int i = 0; i < clicks; ++i) {
            ClickHeader(userlist::ColName);
        }
        QApplication::processEvents();
        SCOPED_TRACE(Names().front().toStdString());
        for (int row = 0; row < Model()->rowCount(); ++row) {
            for (int column = userlist::ColSeq; column < Model()->columnCount(); ++column) {
                const QModelIndex index = Model()->index(row, column);
                // What the cell's own text needs, as the style lays it out.
                QStyleOptionViewItem option;
                option.initFrom(View());
                option.font = View()->font();
                option.rect = View()->visualRect(index);
                EXPECT_GE(View()->rowHeight(row),
                          View()->itemDelegate()->sizeHint(option, index).height())
                    << Model()->Text(row, column).toStdString();
            }
        }
        heights.push_back(View()->rowHeight(0));
    }
    EXPECT_EQ(heights, std::vector<int>(3, heights.front()));
}

// The sort indicator never covers a caption, not even in the narrowest column.
TEST_F(UserListView, SortIndicatorsLeaveTheEnglishCaptionsWhole) {
    ExpectSortIndicatorsLeaveTheCaptionsWhole();
}

// Typing moves to the next user whose name starts with the typed text, Thai or Latin,
// whatever column was clicked last; a pause starts a new search, and the same letter
// again steps on to the next match.
TEST_F(UserListView, TypingFindsUsersByName) {
    Type(QStringLiteral("an"));
    EXPECT_EQ(CurrentName(), "Anna Keller");
    EXPECT_EQ(View()->SelectedRows(), (std::vector<int>{1}));

    Pause();
    ClickRow(0, Qt::NoModifier, userlist::ColSeq);  // the click makes the number column current
    Type(QString::fromUtf8("สุ"));
    EXPECT_EQ(CurrentName(), Sudarat);

    Pause();
    Type(QString::fromUtf8("ส"));  // a new search starts below the current row and wraps
    EXPECT_EQ(CurrentName(), Somchai);

    Pause();
    Type(QStringLiteral("a"));
    EXPECT_EQ(CurrentName(), "admin");
    Type(QStringLiteral("a"));
    EXPECT_EQ(CurrentName(), "Anna Keller");

    Pause();
    Type(QStringLiteral("tom b"));
    EXPECT_EQ(CurrentName(), "Tom Brennan");
    Type(QStringLiteral("x"));  // no name starts with "tom bx": the row stays
    EXPECT_EQ(CurrentName(), "Tom Brennan");
    EXPECT_EQ(View()->SelectedRows(), (std::vector<int>{0}));
}

// Typing also finds in a sorted list, in the order shown.
TEST_F(UserListView, TypingFindsInTheOrderShown) {
    ClickHeader(userlist::ColName);
    ClickHeader(userlist::ColName);
    Type(QStringLiteral("a"));
    EXPECT_EQ(CurrentName(), "Anna Keller");
    EXPECT_EQ(CurrentRow(), 1);
}

TEST_F(UserListView, RowsAreSelectedWithMouseAndKeyboard) {
    ClickRow(0);
    ClickRow(2, Qt::ShiftModifier);
    EXPECT_EQ(View()->SelectedRows(), (std::vector<int>{0, 1, 2}));
    ClickRow(4, Qt::ControlModifier);
    EXPECT_EQ(View()->SelectedRows(), (std::vector<int>{0, 1, 2, 4}));
    ClickRow(1, Qt::ControlModifier);
    EXPECT_EQ(View()->SelectedRows(), (std::vector<int>{0, 2, 4}));

    ClickRow(1);
    QTest::keyClick(View(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(View(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(View()->SelectedRows(), (std::vector<int>{1, 2, 3}));
    QTest::keyClick(View(), Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(View(), Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(View(), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(View()->SelectedRows(), (std::vector<int>{2, 3}));

    QTest::keyClick(View(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(View()->SelectedRows(), (std::vector<int>{0, 1, 2, 3, 4}));

    // Screen readers see the same selection.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(View());
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->tableInterface(), nullptr);
    EXPECT_EQ(list->tableInterface()->selectedRowCount(), 5);
    EXPECT_EQ(list->tableInterface()->rowCount(), 5);
}

// Ctrl+C copies the selected rows in the order shown, header row first, in the captions'
// language, without the blank first column.
TEST_F(UserListView, CtrlCCopiesTheSelectedRowsAsShown) {
    ClickHeader(userlist::ColTime);
    ClickRow(3);
    ClickRow(0, Qt::ControlModifier);

    QTest::keyClick(View(), Qt::Key_C, Qt::ControlModifier);

    EXPECT_EQ(QApplication::clipboard()->text().toUtf8(),
              QByteArray("Seq\tUser's name\tDate\tTime\tComputer's name\n"
                         "3\tสมชาย ใจดี\t31/01/2024\t07:58:41\tACC-PC01\n"
                         "4\tadmin\t01/02/2024\t09:05:18\tSERVER01\n"));
}

// What a spreadsheet reads back from the copied table: Python's csv module in its tab dialect
// (as spreadsheets read tab-separated text), run as a process on the clipboard's text.
std::vector<QStringList> ReadAsSpreadsheet(const QString& text) {
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "sys.stdin.reconfigure(encoding='utf-8', newline='')\n"
                                 "rows = list(csv.reader(sys.stdin, dialect='excel-tab'))\n"
                                 "sys.stdout.write(json.dumps(rows))\n")});
    python.write(text.toUtf8());
    python.closeWriteChannel();
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    std::vector<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray()) {
            cells.append(cell.toString());
        }
        rows.push_back(cells);
    }
    return rows;
}

// Names with quotes come back whole, each in its own row and cell, and names a spreadsheet
// would take for formulas come back as text (with the apostrophe that makes them so).
TEST_F(UserListView, CopiedRowsReadBackCellForCellInASpreadsheet) {
    struct Case {
        QString name;
        QString mac;
        QString readBack;  // the name as the spreadsheet reads it
    };
    const Case cases[] = {
        {QStringLiteral("\"Bob"), QStringLiteral("PC-\"7\""), QStringLiteral("\"Bob")},
        {QStringLiteral("O\"Neil \"\"x"), QStringLiteral("PC"), QStringLiteral("O\"Neil \"\"x")},
        {QStringLiteral("=HYPERLINK(\"http://x\";\"y\")"), QStringLiteral("PC"),
         QStringLiteral("'=HYPERLINK(\"http://x\";\"y\")")},
        {QStringLiteral("+66 81"), QStringLiteral("=1+1"), QStringLiteral("'+66 81")},
        {QStringLiteral("-PC"), QStringLiteral("PC"), QStringLiteral("'-PC")},
        {QStringLiteral("@SUM(A1)"), QStringLiteral("PC"), QStringLiteral("'@SUM(A1)")},
        {QStringLiteral("tab\there"), QStringLiteral("PC"), QStringLiteral("tab here")},
        {QStringLiteral("a = b"), QStringLiteral("PC"), QStringLiteral("a = b")},
    };
    int second = 0;
    for (const Case& c : cases) {
        db_->addUser(1, QStringLiteral("20260101 08:00:%1").arg(second++, 2, 10, QChar(u'0')),
                     c.name, c.mac);
    }
    PressF5(View());
    QTest::keyClick(View(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(View(), Qt::Key_C, Qt::ControlModifier);

    const std::vector<QStringList> rows = ReadAsSpreadsheet(QApplication::clipboard()->text());
    ASSERT_EQ(rows.size(), 1 + 5 + std::size(cases));
    EXPECT_EQ(rows[0], (QStringList{"Seq", "User's name", "Date", "Time", "Computer's name"}));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const QStringList& row = rows[6 + i];
        ASSERT_EQ(row.size(), 5) << i;
        EXPECT_EQ(row[0], QString::number(6 + i));
        EXPECT_EQ(row[1], cases[i].readBack);
        EXPECT_EQ(row[2], QStringLiteral("01/01/2026"));
    }
    EXPECT_EQ(rows[6][4], QStringLiteral("PC-\"7\""));
    EXPECT_EQ(rows[9][4], QStringLiteral("'=1+1"));
}

class UserListViewThai : public UserListView {
  protected:
    UserListViewThai() : UserListView(QStringLiteral("TH")) {}
};

TEST_F(UserListViewThai, SortIndicatorsLeaveTheThaiCaptionsWhole) {
    ExpectSortIndicatorsLeaveTheCaptionsWhole();
}

TEST_F(UserListViewThai, CtrlCCopiesWithTheThaiCaptions) {
    ClickRow(1);

    QTest::keyClick(View(), Qt::Key_C, Qt::ControlModifier);

    EXPECT_EQ(QApplication::clipboard()->text().toUtf8(),
              QByteArray("ลำดับ\tชื่อผู้ใช้\tวันที่\tเวลา\tชื่อเครื่อง\n"
                         "2\tAnna Keller\t01/01/2024\t08:02:10\tACC-PC02\n"));
}

// With nothing selected, Ctrl+C leaves the clipboard as it was; so does F5's new list.
TEST_F(UserListView, CopyingNothingLeavesTheClipboardAlone) {
    QTest::keyClick(View(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "before");

    ClickRow(2);
    PressF5(View());
    EXPECT_TRUE(View()->SelectedRows().empty());
    QTest::keyClick(View(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
}

// The context menu has one entry, "คัดลอก"; it copies the selection, and with nothing
// selected it is greyed out.
TEST_F(UserListView, ContextMenuCopies) {
    struct Seen {
        QStringList entries;
        bool enabled = false;
    };
    const auto openMenuAndChoose = [this](const QPoint& at) {
        Seen seen;
        QTimer::singleShot(0, [&seen] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                return;
            }
            for (QAction* action : menu->actions()) {
                seen.entries.append(action->text());
            }
            seen.enabled = !menu->actions().isEmpty() && menu->actions().front()->isEnabled();
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
            if (menu->isVisible()) {
                menu->close();
            }
        });
        // Through the window, as the window system delivers it: that is what makes the
        // right-click a context menu request.
        QTest::mouseClick(window_->windowHandle(), Qt::RightButton, Qt::NoModifier,
                          View()->viewport()->mapTo(window_.get(), at));
        return seen;
    };

    const Seen onRow = openMenuAndChoose(CellCentre(4, userlist::ColComputer));
    EXPECT_EQ(onRow.entries, QStringList{QString::fromUtf8("คัดลอก")});
    EXPECT_TRUE(onRow.enabled);
    EXPECT_EQ(QApplication::clipboard()->text().toUtf8(),
              QByteArray("Seq\tUser's name\tDate\tTime\tComputer's name\n"
                         "5\tสุดารัตน์ บุญมา\t02/01/2025\t08:15:02\tSALES-01\n"));

    View()->clearSelection();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    const Seen below = openMenuAndChoose(QPoint(20, View()->viewport()->height() - 5));
    EXPECT_EQ(below.entries, QStringList{QString::fromUtf8("คัดลอก")});
    EXPECT_FALSE(below.enabled);
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
}

// The Menu key and Shift+F10 open the context menu at the current row, wherever the mouse
// pointer is, and its entry copies as from the mouse's menu.
TEST_F(UserListView, MenuKeyAndShiftF10OpenTheMenuAtTheCurrentRow) {
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Menu, Qt::NoModifier},
        {Qt::Key_F10, Qt::ShiftModifier},
    };
    for (const auto& [key, modifiers] : keys) {
        SCOPED_TRACE(key);
        QApplication::clipboard()->setText(QStringLiteral("before"));
        ClickRow(0);
        QTest::keyClick(View(), Qt::Key_Down);
        QTest::keyClick(View(), Qt::Key_Down);  // the third row is current and selected
        QTest::mouseMove(window_.get(), QPoint(2, 2));
        QRect menuAt;
        QTimer::singleShot(0, [&menuAt] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                return;
            }
            menuAt = menu->geometry();
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });

        QTest::keyClick(View(), key, modifiers);

        ASSERT_TRUE(menuAt.isValid()) << "no menu opened";
        const QRect row = View()->visualRect(Model()->index(2, userlist::ColName));
        const QPoint rowTop = View()->viewport()->mapToGlobal(row.topLeft());
        EXPECT_GE(menuAt.top(), rowTop.y());
        EXPECT_LE(menuAt.top(), rowTop.y() + 2 * row.height());
        EXPECT_GE(menuAt.left(), rowTop.x() - row.height());
        EXPECT_LE(menuAt.left(), rowTop.x() + row.width());
        EXPECT_EQ(QApplication::clipboard()->text().toUtf8(),
                  QByteArray("Seq\tUser's name\tDate\tTime\tComputer's name\n"
                             "3\tสมชาย ใจดี\t31/01/2024\t07:58:41\tACC-PC01\n"));
    }
}

// Keys still reach the window's preview first: F5 refreshes while the list has the focus
// after typing and selecting.
TEST_F(UserListView, F5StillRefreshesFromTheList) {
    Type(QStringLiteral("ad"));
    QTest::keyClick(View(), Qt::Key_A, Qt::ControlModifier);
    db_->addUser(1, "20250104 08:00:00", "zed", "PC");

    PressF5(View());

    EXPECT_EQ(Model()->rowCount(), 6);
    EXPECT_EQ(Names().back(), "zed");
}

// F5 shows the new list from its top: nothing is selected in it, and the place the old one
// was scrolled to holds other users now.
TEST_F(UserListView, F5ShowsTheNewListFromItsTop) {
    for (int i = 0; i < 40; ++i) {
        db_->addUser(1, QStringLiteral("20250105 08:%1:00").arg(i, 2, 10, QLatin1Char('0')),
                     QStringLiteral("user%1").arg(i), "PC");
    }
    PressF5(View());
    ClickRow(0);
    QTest::keyClick(View(), Qt::Key_End);
    ASSERT_GT(View()->verticalScrollBar()->value(), 0);
    db_->addUser(1, "20240101 07:00:00", "early", "PC");

    PressF5(View());
    EXPECT_EQ(View()->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(View()->SelectedRows().empty());
}

// F5 that shrinks or empties a sorted list under a selection: the selection and the current
// row never point past the new end, and keys, clicks and copies afterwards work on the rows
// that are there.
TEST_F(UserListView, F5ThatShrinksTheListLeavesNothingPastItsEnd) {
    ClickHeader(userlist::ColName);
    ClickRow(3);
    ClickRow(4, Qt::ShiftModifier);
    db_->exec(QStringLiteral("UPDATE Rpt SET Status = 0 WHERE Name <> 'admin'"));

    PressF5(View());
    ASSERT_EQ(Model()->rowCount(), 1);
    EXPECT_TRUE(View()->SelectedRows().empty());
    ClickRow(0, Qt::ShiftModifier);
    for (const Qt::Key key : {Qt::Key_End, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Home}) {
        QTest::keyClick(View(), key, Qt::ShiftModifier);
        EXPECT_EQ(CurrentRow(), 0) << key;
    }
    QTest::keyClick(View(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toUtf8(),
              QByteArray("Seq\tUser's name\tDate\tTime\tComputer's name\n"
                         "1\tadmin\t01/02/2024\t09:05:18\tSERVER01\n"));

    db_->exec(QStringLiteral("UPDATE Rpt SET Status = 0"));
    PressF5(View());
    QTest::keyClick(View(), Qt::Key_A, Qt::ControlModifier);
    for (const Qt::Key key : {Qt::Key_End, Qt::Key_PageDown, Qt::Key_Down, Qt::Key_Space}) {
        QTest::keyClick(View(), key, Qt::ShiftModifier);
    }
    EXPECT_FALSE(View()->currentIndex().isValid());
    EXPECT_TRUE(View()->SelectedRows().empty());
}

}  // namespace
}  // namespace tarnbeck
