#include "app/SortIndicatorHeader.h"

#include <QPainter>
#include <QPolygonF>
#include <QStyleOptionHeader>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace tarnbeck {

SortIndicatorHeader::SortIndicatorHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

// The style draws the section and its caption, set at the bottom of the section, and no
// indicator of its own.
void SortIndicatorHeader::initStyleOptionForIndex(QStyleOptionHeader* option,
                                                  int logicalIndex) const {
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    option->sortIndicator = QStyleOptionHeader::None;
    option->textAlignment = (option->textAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignBottom;
}

void SortIndicatorHeader::paintSection(QPainter* painter, const QRect& rect,
                                       int logicalIndex) const {
    QHeaderView::paintSection(painter, rect, logicalIndex);
    if (!isSortIndicatorShown() || sortIndicatorSection() != logicalIndex || rect.width() <= 0) {
        return;
    }
    // As Windows list views show it: up for an ascending sort, down for a descending one.
    const bool pointsUp = sortIndicatorOrder() == Qt::AscendingOrder;

    const qreal width = std::min(ChevronWidth, std::max(rect.width() - 2, 2));
    const qreal left = rect.left() + (rect.width() - width) / 2.0;
    const qreal top = rect.top() + ChevronTop;
    const qreal bottom = top + ChevronHeight;
    const qreal middle = left + width / 2.0;
    const QPolygonF chevron = pointsUp
                                  ? QPolygonF{{left, bottom}, {middle, top}, {left + width, bottom}}
                                  : QPolygonF{{left, top}, {middle, bottom}, {left + width, top}};
    QColor colour = palette().color(QPalette::ButtonText);
    colour.setAlpha(180);
    painter->save();
    // The style leaves the painter clipped to what it clipped to before drawing the
    // section, which may be nothing at all.
    painter->setClipRect(rect);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawPolygon(chevron);
    painter->restore();
}

// Room above the caption for the chevron: the caption's line, set in the header's font and
// the font Thai is drawn from (whose marks stack high above the Latin letters), sits at the
// bottom of the section.
QSize SortIndicatorHeader::sectionSizeFromContents(int logicalIndex) const {
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    const QString caption = model() != nullptr
                                ? model()->headerData(logicalIndex, orientation()).toString()
                                : QString();
    QTextLayout layout(caption, font());
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    const qreal text = line.isValid() ? line.ascent() + line.descent() : 0;
    const qreal needed = ChevronTop + ChevronHeight + ChevronGap + text + margin;
    size.setHeight(std::max(size.height(), int(std::ceil(needed))));
    return size;
}

}  // namespace tarnbeck
