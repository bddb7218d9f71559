// The users list model checked by Qt's model tester while it fills, sorts, refreshes a
// sorted list with selected rows (growing and shrinking) and fails a fill: every signal,
// row count, index and persistent index must stay consistent for the views over it.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/RuntimeError.h"
#include "tests/fixtures/ErrorOf.h"
#include "tests/fixtures/userlist/UserListFill.h"

namespace tarnbeck::userlist {
namespace {

// What the model tester reports (as warnings of its logging category) while it lives.
class TesterReports {
  public:
    TesterReports() {
        reports_ = &messages_;
        previous_ = qInstallMessageHandler(&Record);
    }
    ~TesterReports() {
        qInstallMessageHandler(previous_);
        reports_ = nullptr;
    }
    TesterReports(const TesterReports&) = delete;
    TesterReports& operator=(const TesterReports&) = delete;

    const QStringList& messages() const { return messages_; }

  private:
    static void Record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (reports_ != nullptr && context.category != nullptr &&
            QLatin1String(context.category) == QLatin1String("qt.modeltest") &&
            type != QtDebugMsg && type != QtInfoMsg) {
            reports_->append(text);
        }
    }

    static inline QStringList* reports_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    QStringList messages_;
};

class UserListModelConsistency : public testing::UserListFill {
  protected:
    // Users user1 .. userN (computers PC-N), logged on in an order unlike the names'.
    void SetUsers(int count) {
        db_.exec(QStringLiteral("DELETE FROM Rpt"));
        for (int i = 1; i <= count; ++i) {
            const int n = (i * 7) % count + 1;
            AddUser(1, QStringLiteral("20240101 %1").arg(i, 8, 10, QChar(u'0')),
                    QStringLiteral("user%1").arg(n), QStringLiteral("PC-%1").arg(n));
        }
    }
    // Selects every third row, keeping the current row on the second, as the view would.
    void SelectSome(QItemSelectionModel& selection) {
        for (int row = 0; row < model_.rowCount(); row += 3) {
            selection.select(model_.index(row, ColName),
                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        if (model_.rowCount() > 1) {
            selection.setCurrentIndex(model_.index(1, ColName), QItemSelectionModel::NoUpdate);
        }
    }

    TesterReports reports_;
    QAbstractItemModelTester tester_{&model_,
                                     QAbstractItemModelTester::FailureReportingMode::Warning};
    QItemSelectionModel selection_{&model_};
};

TEST_F(UserListModelConsistency, FillsSortsAndRefreshesASortedSelectedList) {
    struct Step {
        const char* what;
        std::function<void()> run;
        int rows;
    };
    const Step steps[] = {
        {"first fill",
         [&] {
             SetUsers(40);
             Fill();
         },
         40},
        {"sort by name",
         [&] {
             SelectSome(selection_);
             model_.sort(ColName);
         },
         40},
        {"reverse", [&] { model_.sort(ColName, Qt::DescendingOrder); }, 40},
        {"F5 that grows the list",
         [&] {
             SetUsers(95);
             SelectSome(selection_);
             Fill();
         },
         95},
        {"sort by computer",
         [&] {
             SelectSome(selection_);
             model_.sort(ColComputer);
         },
         95},
        {"F5 that shrinks the list",
         [&] {
             SetUsers(12);
             SelectSome(selection_);
             Fill();
         },
         12},
        {"sort by date, then time",
         [&] {
             model_.sort(ColDate);
             model_.sort(ColTime);
         },
         12},
        {"F5 that empties the list",
         [&] {
             SetUsers(0);
             Fill();
         },
         0},
        {"sort of nothing", [&] { model_.sort(ColName); }, 0},
        {"F5 that fills it again",
         [&] {
             SetUsers(30);
             SelectSome(selection_);
             Fill();
         },
         30},
        {"back to log-on order",
         [&] {
             SelectSome(selection_);
             model_.sort(ColBlank);
         },
         30},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        EXPECT_EQ(model_.rowCount(), step.rows);
        EXPECT_EQ(reports_.messages(), QStringList());
    }
}

// A fill that fails before or part-way through its rows still ends in a consistent model,
// which holds the rows read before the failure.
TEST_F(UserListModelConsistency, AFailedFillLeavesAConsistentModel) {
    SetUsers(20);
    AddUser(1, "20250101 08:00:00", "bad", "PC-bad");
    AddUser(1, "20250101 09:00:00", "after", "PC-after");
    Fill();
    model_.sort(ColName);
    SelectSome(selection_);
    const struct {
        const char* what;
        QString sql;
        int rows;
    } cases[] = {
        {"a field the list needs is missing", QStringLiteral("SELECT Name, Logon FROM Rpt"), 0},
        // The engine fails on the row of "bad" (an integer overflow in the query).
        {"the query fails at a row",
         QStringLiteral("SELECT Name, Logon, Mac, CASE WHEN Name = 'bad' THEN "
                        "abs(-9223372036854775807 - 1) END AS Broken FROM Rpt WHERE "
                        "[Rpt].Status=1 ORDER BY [Rpt].Logon"),
         20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(testing::ErrorOf([&] { Fill(c.sql); }).number(), 0);
        EXPECT_EQ(model_.rowCount(), c.rows);
        EXPECT_EQ(reports_.messages(), QStringList());
        SelectSome(selection_);
        model_.sort(ColComputer, Qt::DescendingOrder);
        EXPECT_EQ(reports_.messages(), QStringList());
    }
}

}  // namespace
}  // namespace tarnbeck::userlist
