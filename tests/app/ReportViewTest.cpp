#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTreeView>
#include <QWheelEvent>
#include <functional>

#include "app/ReportView.h"

namespace tarnbeck {
namespace {

// The report view must look and move exactly like the plain list (a tree view without
// branches) that the users list used to be. Both show the same rows side by side and
// get the same input; their pictures must match pixel for pixel.
class ReportViewLook : public ::testing::Test {
  protected:
    static void Fill(QStandardItemModel& model, int rows, bool thaiFirst) {
        const QStringList names = {thaiFirst ? QString::fromUtf8("สมชาย ใจดี") : "Anna Keller",
                                   "Tom Brennan", QString::fromUtf8("วิไลวรรณ ศรีสุข"), "admin"};
        model.setColumnCount(6);
        for (int c = 0; c < 6; ++c) {
            auto* header = new QStandardItem(
                QStringList{"", "Seq", "User's name", "Date", "Time", "Computer's name"}[c]);
            header->setTextAlignment(Alignment(c));
            model.setHorizontalHeaderItem(c, header);
        }
        for (int r = 0; r < rows; ++r) {
            const QStringList texts = {"",
                                       QString::number(r + 1),
                                       names[r % names.size()],
                                       "12/12/2026",
                                       QStringLiteral("08:%1:10").arg(r % 60, 2, 10, QChar(u'0')),
                                       QStringLiteral("PC-%1").arg(r % 7)};
            QList<QStandardItem*> row;
            for (int c = 0; c < 6; ++c) {
                auto* item = new QStandardItem(texts[c]);
                item->setTextAlignment(Alignment(c));
                item->setEditable(false);
                row.append(item);
            }
            model.appendRow(row);
        }
    }

    static Qt::Alignment Alignment(int column) {
        return (column == 1 || column == 3 || column == 4 ? Qt::AlignHCenter : Qt::AlignLeft) |
               Qt::AlignVCenter;
    }

    template <typename View>
    static void SetUpView(View* view, QHeaderView* header, QAbstractItemModel* model) {
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setModel(model);
        header->setStretchLastSection(false);
        header->setSectionsMovable(false);
        header->setMinimumSectionSize(0);
        const int widths[] = {0, 40, 100, 80, 73, 120};
        for (int c = 0; c < 6; ++c) {
            header->resizeSection(c, widths[c]);
        }
    }

    // The picture of a view after the same input, in a window of its own.
    static QImage Picture(QAbstractItemView* view,
                          const std::function<void(QAbstractItemView*)>& input) {
        QWidget window;
        QFont font = window.font();
        font.setPointSizeF(8.25);
        window.setFont(font);
        window.resize(440, 215);
        view->setParent(&window);
        view->setGeometry(3, 9, 427, 200);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        view->setFocus(Qt::TabFocusReason);
        input(view);
        QApplication::processEvents();
        const QImage picture = view->grab().toImage();
        view->setParent(nullptr);
        return picture;
    }

    // How high the plain list makes its rows when a Thai name comes first.
    static int ThaiRowHeight() {
        QStandardItemModel model;
        Fill(model, 1, true);
        QTreeView list;
        QFont font = list.font();
        font.setPointSizeF(8.25);
        list.setFont(font);
        list.setUniformRowHeights(true);
        list.setModel(&model);
        return list.sizeHintForRow(0);
    }

    class FixedRowHeight : public QStyledItemDelegate {
      public:
        explicit FixedRowHeight(int height) : height_(height) {}
        QSize sizeHint(const QStyleOptionViewItem& option,
                       const QModelIndex& index) const override {
            return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
        }

      private:
        int height_;
    };

    static void ExpectSameLook(int rows, bool thaiFirst, const char* what,
                               const std::function<void(QAbstractItemView*)>& input) {
        QStandardItemModel listModel;
        QStandardItemModel reportModel;
        Fill(listModel, rows, thaiFirst);
        Fill(reportModel, rows, thaiFirst);
        QTreeView list;
        list.setRootIsDecorated(false);
        list.setItemsExpandable(false);
        list.setUniformRowHeights(true);
        list.setAllColumnsShowFocus(true);
        SetUpView(&list, list.header(), &listModel);
        // The plain list takes its rows' height from its first row; the report view's rows are
        // always as high as a row of Thai names, whatever comes first.
        FixedRowHeight thaiRows(ThaiRowHeight());
        list.setItemDelegate(&thaiRows);
        ReportView report;
        SetUpView(&report, report.horizontalHeader(), &reportModel);

        const QImage expected = Picture(&list, input);
        const QImage actual = Picture(&report, input);

        ASSERT_EQ(expected.size(), actual.size()) << what;
        int differing = 0;
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                differing += expected.pixel(x, y) != actual.pixel(x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0) << what << ", " << rows << " rows, Thai first " << thaiFirst;
    }
};

void Keys(QAbstractItemView* view,
          std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys) {
    for (const auto& [key, modifiers] : keys) {
        QTest::keyClick(view, key, modifiers);
    }
}

void Wheel(QAbstractItemView* view, int notches) {
    for (int i = 0; i < notches; ++i) {
        const QPointF at(100, 50);
        QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
    }
}

TEST_F(ReportViewLook, MatchesThePlainList) {
    using Input = std::function<void(QAbstractItemView*)>;
    const auto click = [](QAbstractItemView* v, Qt::KeyboardModifiers m, int y) {
        QTest::mouseClick(v->viewport(), Qt::LeftButton, m, QPoint(150, y));
    };
    const std::pair<const char*, Input> inputs[] = {
        {"nothing", [](QAbstractItemView*) {}},
        {"click", [&](QAbstractItemView* v) { click(v, Qt::NoModifier, 30); }},
        {"shift and ctrl clicks",
         [&](QAbstractItemView* v) {
             click(v, Qt::NoModifier, 10);
             click(v, Qt::ShiftModifier, 50);
             click(v, Qt::ControlModifier, 90);
         }},
        {"down, shift down",
         [](QAbstractItemView* v) {
             Keys(v, {{Qt::Key_Down, {}}, {Qt::Key_Down, {}}, {Qt::Key_Down, Qt::ShiftModifier}});
         }},
        {"end, page up",
         [](QAbstractItemView* v) {
             Keys(v, {{Qt::Key_End, {}}, {Qt::Key_PageUp, {}}});
         }},
        {"page down twice",
         [](QAbstractItemView* v) {
             Keys(v, {{Qt::Key_Down, {}},
                      {Qt::Key_PageDown, {}},
                      {Qt::Key_PageDown, Qt::ShiftModifier}});
         }},
        {"end, shift home",
         [](QAbstractItemView* v) {
             Keys(v, {{Qt::Key_End, {}}, {Qt::Key_Home, Qt::ShiftModifier}});
         }},
        {"right, right, left",
         [](QAbstractItemView* v) {
             Keys(v, {{Qt::Key_Down, {}},
                      {Qt::Key_Right, {}},
                      {Qt::Key_Right, {}},
                      {Qt::Key_Left, {}}});
         }},
        {"ctrl+a",
         [](QAbstractItemView* v) {
             Keys(v, {{Qt::Key_A, Qt::ControlModifier}});
         }},
        {"wheel to the end", [](QAbstractItemView* v) { Wheel(v, 30); }},
    };
    for (const auto& [what, input] : inputs) {
        for (const int rows : {0, 12, 40}) {
            for (const bool thaiFirst : {true, false}) {
                ExpectSameLook(rows, thaiFirst, what, input);
            }
        }
    }
}

// A cell lays out no more of its text than a screen could show: laying out a whole name of
// 100,000 Thai letters takes about a second, for every cell in sight at every repaint.
// Fitting a column to its contents (a double-click on the header's divider) therefore gives
// a column of a screen's width at most, and the text itself stays whole in the model.
TEST(ReportViewText, VeryLongTextsAreLaidOutOnlyAsFarAsAScreenShows) {
    QStandardItemModel model(0, 2);
    const QString huge(100000, QChar(u'ก'));
    model.appendRow({new QStandardItem(QStringLiteral("1")), new QStandardItem(huge)});
    model.appendRow(
        {new QStandardItem(QStringLiteral("2")), new QStandardItem(QStringLiteral("x"))});
    ReportView view;
    view.setModel(&model);

    view.resizeColumnToContents(1);

    EXPECT_LT(view.columnWidth(1), 4000);
    EXPECT_GT(view.columnWidth(1), view.fontMetrics().horizontalAdvance(huge.left(100)));
    EXPECT_EQ(model.index(0, 1).data().toString(), huge);
}

}  // namespace
}  // namespace tarnbeck
