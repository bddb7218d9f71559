#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionViewItem>
#include <QWidget>
#include <memory>

#include "app/CellTextPainter.h"

namespace tarnbeck {
namespace {

// The painter must give the style's own pixels for every cell it takes, the first time and
// from what it kept, and hand back every cell it cannot show whole on one line.
class CellTextPainterLook : public ::testing::Test {
  protected:
    void SetUp() override {
        style_.reset(QStyleFactory::create(QStringLiteral("Fusion")));
        ASSERT_NE(style_, nullptr);
        widget_.setStyle(style_.get());
    }

    QStyleOptionViewItem Cell(const QString& text, QSize size, Qt::Alignment alignment,
                              Qt::LayoutDirection direction, QStyle::State state) const {
        QStyleOptionViewItem option;
        option.initFrom(&widget_);
        option.widget = &widget_;
        option.rect = QRect(QPoint(7, 3), size);
        option.text = text;
        option.features = QStyleOptionViewItem::HasDisplay;
        option.displayAlignment = alignment;
        option.direction = direction;
        option.state = state;
        option.showDecorationSelected = true;
        option.viewItemPosition = QStyleOptionViewItem::Middle;
        return option;
    }

    static QImage Canvas() {
        QImage image(260, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        return image;
    }

    QImage StylePicture(const QStyleOptionViewItem& option) const {
        QImage image = Canvas();
        QPainter painter(&image);
        style_->drawControl(QStyle::CE_ItemViewItem, &option, &painter, &widget_);
        return image;
    }

    // Null when the painter handed the cell back.
    QImage OwnPicture(const CellTextPainter& cells, const QStyleOptionViewItem& option) const {
        QImage image = Canvas();
        QPainter painter(&image);
        return cells.Paint(&painter, option) ? image : QImage();
    }

    std::unique_ptr<QStyle> style_;
    QWidget widget_;
};

TEST_F(CellTextPainterLook, PaintsWhatTheStylePaints) {
    const QString texts[] = {
        QStringLiteral("Anna Keller"),
        QString::fromUtf8("สมชาย ใจดี"),
        QString::fromUtf8("ผู้ใช้ที่นี่ ฟ้ำ"),            // stacked marks
        QString::fromUtf8("\u0E31\u0E34\u0E48"),  // marks with nothing to sit on
        QString::fromUtf8("שלום עולם"),
        QString::fromUtf8("مرحبا 123"),
        QStringLiteral("  PC-07\t"),
        QString::fromUtf8("e\u0301\u0301 \U0001F600"),
        QStringLiteral("12/12/2026"),
        QStringLiteral("Tom") + QChar::ParagraphSeparator + "B" + QChar(u'\n') + "x" +
            QChar(u'\0') + QChar(u'\r'),
        QString(QChar(0xD800)) + "z" + QChar(0xDC00),  // halves of pairs
    };
    const Qt::Alignment alignments[] = {Qt::AlignLeft | Qt::AlignVCenter,
                                        Qt::AlignHCenter | Qt::AlignVCenter,
                                        Qt::AlignRight | Qt::AlignVCenter};
    const QStyle::State states[] = {
        QStyle::State_Enabled | QStyle::State_Active,
        QStyle::State_Enabled | QStyle::State_Active | QStyle::State_Selected,
        QStyle::State_Enabled | QStyle::State_Selected,
        QStyle::State_None,
    };
    CellTextPainter cells;
    for (const QString& text : texts) {
        for (const Qt::Alignment alignment : alignments) {
            for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
                for (const QStyle::State state : states) {
                    const QStyleOptionViewItem option =
                        Cell(text, QSize(200, 24), alignment, direction, state);
                    const QImage expected = StylePicture(option);
                    for (const char* when : {"laid out", "kept"}) {
                        const QImage actual = OwnPicture(cells, option);
                        ASSERT_FALSE(actual.isNull()) << text.toStdString() << ", " << when;
                        EXPECT_EQ(actual, expected)
                            << text.toStdString() << ", alignment " << alignment.toInt()
                            << ", direction " << direction << ", state " << state.toInt() << ", "
                            << when;
                    }
                }
            }
        }
    }
}

// A row lower than its text shows the part of the line in the cell, as the style does.
TEST_F(CellTextPainterLook, CutsALineTallerThanTheCell) {
    CellTextPainter cells;
    for (const int height : {4, 12, 19}) {
        const QStyleOptionViewItem option =
            Cell(QString::fromUtf8("ผู้ใช้ Ågå"), QSize(200, height), Qt::AlignLeft | Qt::AlignVCenter,
                 Qt::LeftToRight, QStyle::State_Enabled | QStyle::State_Active);
        const QImage actual = OwnPicture(cells, option);
        ASSERT_FALSE(actual.isNull()) << height;
        EXPECT_EQ(actual, StylePicture(option)) << height;
    }
}

// A text kept for one cell is not reused for a cell of another width or alignment.
TEST_F(CellTextPainterLook, KeepsEachWidthAndAlignmentApart) {
    CellTextPainter cells;
    const QStyle::State state = QStyle::State_Enabled | QStyle::State_Active;
    for (int round = 0; round < 2; ++round) {
        for (const int width : {120, 90, 200}) {
            for (const Qt::Alignment alignment : {Qt::AlignLeft, Qt::AlignRight}) {
                const QStyleOptionViewItem option =
                    Cell(QString::fromUtf8("วิไลวรรณ"), QSize(width, 24),
                         alignment | Qt::AlignVCenter, Qt::LeftToRight, state);
                EXPECT_EQ(OwnPicture(cells, option), StylePicture(option))
                    << "width " << width << ", alignment " << alignment.toInt();
            }
        }
    }
}

// What the style would elide, break or cut is the style's to paint.
TEST_F(CellTextPainterLook, HandsBackWhatDoesNotFitOneLine) {
    const struct {
        const char* what;
        QString text;
        QSize size;
    } cases[] = {
        {"too wide", QString(60, QChar(u'ก')), QSize(200, 19)},
        {"longer than all it keeps", QString(20000, QChar(u'i')), QSize(200, 19)},
        {"one pixel too wide", QStringLiteral("Tom Brennan"), QSize(20, 19)},
        {"line separator", QStringLiteral("Tom") + QChar::LineSeparator + "Brennan",
         QSize(200, 40)},
        {"empty", QString(), QSize(200, 19)},
    };
    CellTextPainter cells;
    for (const auto& c : cases) {
        const QStyleOptionViewItem option =
            Cell(c.text, c.size, Qt::AlignLeft | Qt::AlignVCenter, Qt::LeftToRight,
                 QStyle::State_Enabled | QStyle::State_Active);
        EXPECT_TRUE(OwnPicture(cells, option).isNull()) << c.what;
    }
    // A cell with an icon, a check box, a focus frame or word wrap is the style's too.
    QStyleOptionViewItem checked = Cell(QStringLiteral("Tom"), QSize(200, 19), Qt::AlignLeft,
                                        Qt::LeftToRight, QStyle::State_Enabled);
    checked.features |= QStyleOptionViewItem::HasCheckIndicator;
    EXPECT_TRUE(OwnPicture(cells, checked).isNull());
    QStyleOptionViewItem focused = Cell(QStringLiteral("Tom"), QSize(200, 19), Qt::AlignLeft,
                                        Qt::LeftToRight, QStyle::State_Enabled);
    focused.state |= QStyle::State_HasFocus;  // the style draws its frame over the text
    EXPECT_TRUE(OwnPicture(cells, focused).isNull());
    QStyleOptionViewItem wrapped = checked;
    wrapped.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::WrapText;
    EXPECT_TRUE(OwnPicture(cells, wrapped).isNull());
}

// The text's font is part of its layout: a new font lays the text out again.
TEST_F(CellTextPainterLook, FollowsTheFont) {
    CellTextPainter cells;
    QStyleOptionViewItem option = Cell(QString::fromUtf8("สมชาย"), QSize(200, 30), Qt::AlignLeft,
                                       Qt::LeftToRight, QStyle::State_Enabled);
    ASSERT_EQ(OwnPicture(cells, option), StylePicture(option));
    option.font.setPointSizeF(option.font.pointSizeF() * 1.5);
    EXPECT_EQ(OwnPicture(cells, option), StylePicture(option));
}

}  // namespace
}  // namespace tarnbeck
