#include "app/ReportView.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <algorithm>

#include "app/CellTextPainter.h"

namespace tarnbeck {
namespace {

// Paints each cell as one part of its row: the focus frame belongs to the row (the view
// draws it), and each cell knows where in the row it stands.
class RowCellDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem cell = option;
        cell.state &= ~QStyle::State_HasFocus;
        const int last = index.model()->columnCount(index.parent()) - 1;
        cell.viewItemPosition = index.column() == 0      ? QStyleOptionViewItem::Beginning
                                : index.column() == last ? QStyleOptionViewItem::End
                                                         : QStyleOptionViewItem::Middle;
        initStyleOption(&cell, index);
        if (!texts_.Paint(painter, cell)) {
            const QWidget* widget = cell.widget;
            QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
            style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        }
    }

  protected:
    // Laying out a text costs time in its whole length however little of it a cell shows (a
    // name of 100,000 Thai letters takes about a second), and it happens for every cell in
    // sight at every repaint. No cell shows more than a wide screen's worth of characters;
    // a longer text ends in an ellipsis.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        constexpr qsizetype MostShown = 256;
        if (option->text.size() > MostShown) {
            const bool splitsPair = option->text.at(MostShown).isLowSurrogate();
            option->text.truncate(splitsPair ? MostShown - 1 : MostShown);
            option->text.append(QChar(0x2026));
        }
    }

  private:
    CellTextPainter texts_;
};

}  // namespace

ReportView::ReportView(QWidget* parent) : QTableView(parent) {
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerItem);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(0);
    SetUpColumnHeader(horizontalHeader());
    setItemDelegate(new RowCellDelegate(this));
}

void ReportView::SetUpColumnHeader(QHeaderView* header) {
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void ReportView::UseColumnHeader(QHeaderView* header) {
    SetUpColumnHeader(header);
    setHorizontalHeader(header);
}

// Each layout (after a font or style change among others) checks the rows' height.
void ReportView::doItemsLayout() {
    FitRowHeight();
    QTableView::doItemsLayout();
}

// One height for every row, whatever the rows hold: a line of the view's font and of the
// font the system takes Thai from, so that Thai marks above and below the letters have room
// even in a row of Latin names, and sorting or refreshing never changes the rows' height.
void ReportView::FitRowHeight() {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QString measuredFor = option.font.key() + QLatin1Char('/') + style()->name();
    if (measuredFor == measuredFor_) {
        return;
    }
    // Latin letters with ascenders and descenders, and Thai consonants with the marks that
    // stack above and below them ("ปั้", "ฎู", "ญุ").
    option.text = QStringLiteral("Ágjy \u0E1B\u0E31\u0E49\u0E0E\u0E39\u0E0D\u0E38");
    option.features |= QStyleOptionViewItem::HasDisplay;
    const int height =
        style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height();
    measuredFor_ = measuredFor;
    // Setting the size walks every row's section, even when it stays the same.
    if (height > 0 && height != verticalHeader()->defaultSectionSize()) {
        verticalHeader()->setDefaultSectionSize(height);
    }
}

void ReportView::initViewItemOption(QStyleOptionViewItem* option) const {
    QTableView::initViewItemOption(option);
    option->showDecorationSelected = true;  // selected rows are filled edge to edge
    if (!notice_.isEmpty() && noticeGreysRows_) {
        option->state &= ~QStyle::State_Enabled;  // rows not to be trusted are greyed
    }
}

void ReportView::SetNotice(const QString& text, NoticeRows rows) {
    const bool greys = rows == NoticeRows::Greyed;
    if (text == notice_ && greys == noticeGreysRows_) {
        return;
    }
    notice_ = text;
    noticeGreysRows_ = greys;
    setAccessibleDescription(text);
    updateGeometries();
    viewport()->update();
}

QRect ReportView::NoticeLine() const {
    if (notice_.isEmpty() || model() == nullptr || model()->rowCount(rootIndex()) == 0) {
        return {};
    }
    const int height = verticalHeader()->defaultSectionSize();
    return {0, viewport()->height() - height, viewport()->width(), height};
}

void ReportView::PaintNotice(QPainter& painter) const {
    if (notice_.isEmpty()) {
        return;
    }
    const QRect line = NoticeLine();
    const QRect area = line.isEmpty() ? viewport()->rect() : line;
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 2;
    const QRect text = area.adjusted(margin, 0, -margin, 0);
    painter.save();
    if (!line.isEmpty()) {
        painter.fillRect(line, palette().color(QPalette::ToolTipBase));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(line.topLeft(), line.topRight());
        painter.setPen(palette().color(QPalette::ToolTipText));
    } else {
        painter.setPen(palette().color(QPalette::Text));
    }
    const Qt::Alignment alignment =
        line.isEmpty() ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
    painter.drawText(
        text, int(alignment | Qt::TextWordWrap),
        line.isEmpty() ? notice_ : fontMetrics().elidedText(notice_, Qt::ElideRight, text.width()));
    painter.restore();
}

void ReportView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    QPainter painter(viewport());
    PaintFocusFrame(painter);
    PaintNotice(painter);
}

void ReportView::PaintFocusFrame(QPainter& painter) const {
    const QModelIndex current = currentIndex();
    if (!hasFocus() || !current.isValid()) {
        return;
    }
    QStyleOptionViewItem row;
    initViewItemOption(&row);
    QStyleOptionFocusRect frame;
    frame.QStyleOption::operator=(row);
    frame.state |= QStyle::State_KeyboardFocusChange;
    const QPalette::ColorGroup group =
        (row.state & QStyle::State_Enabled) != 0 ? QPalette::Normal : QPalette::Disabled;
    const bool selected = selectionModel()->isSelected(current);
    frame.backgroundColor =
        row.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
    frame.rect = QRect(-horizontalHeader()->offset(), rowViewportPosition(current.row()),
                       horizontalHeader()->length(), rowHeight(current.row()));
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter);
}

// The focus frame spans the row, so a change of the current row or of the focus repaints
// whole rows, not just the current cell.
void ReportView::UpdateRow(const QModelIndex& index) {
    if (index.isValid()) {
        viewport()->update(QRect(0, rowViewportPosition(index.row()), viewport()->width(),
                                 rowHeight(index.row())));
    }
}

void ReportView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    UpdateRow(previous);
    UpdateRow(current);
}

void ReportView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    UpdateRow(currentIndex());
}

void ReportView::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    UpdateRow(currentIndex());
}

QModelIndex ReportView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = currentIndex();
    if (model() == nullptr) {
        return {};
    }
    if (isRightToLeft() && (cursorAction == MoveLeft || cursorAction == MoveRight)) {
        cursorAction = cursorAction == MoveLeft ? MoveRight : MoveLeft;
    }
    const int rows = model()->rowCount(rootIndex());
    const int column = current.isValid() ? current.column() : 0;
    switch (cursorAction) {
        case MoveLeft:
        case MoveRight: {
            QScrollBar* bar = horizontalScrollBar();
            bar->setValue(bar->value() + (cursorAction == MoveLeft ? -1 : 1) * bar->singleStep());
            updateGeometries();
            viewport()->update();
            return current;
        }
        case MoveHome:
            return model()->index(0, column, rootIndex());
        case MoveEnd:
            return model()->index(rows - 1, column, rootIndex());
        case MovePageUp:
        case MovePageDown:
            return PageStep(current, cursorAction == MovePageUp);
        default:
            return QTableView::moveCursor(cursorAction, modifiers);
    }
}

// A page up or down: the row a viewport's height above or below the current one, counted
// in whole rows from the top row in sight; past either end, the first or last row.
QModelIndex ReportView::PageStep(const QModelIndex& current, bool up) const {
    const int rows = model()->rowCount(rootIndex());
    const int height = verticalHeader()->defaultSectionSize();
    if (rows == 0 || height <= 0) {
        return current;
    }
    const int top = verticalScrollBar()->value();
    const int row = current.isValid() ? current.row() : 0;
    int y = (row - top) * height + (up ? -1 : 1) * viewport()->height();
    if (y < 0) {
        y -= height - 1;
    }
    int target = top + y / height;
    if (target < 0 || target >= rows) {
        target = up ? 0 : rows - 1;
    }
    return model()->index(target, current.isValid() ? current.column() : 0, rootIndex());
}

void ReportView::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    if (dy != 0) {
        AlignRowsToTop();
    }
}

void ReportView::updateGeometries() {
    QTableView::updateGeometries();
    // The notice's line covers the bottom of the viewport: the rows scroll one further, so
    // that the last one can be seen above it.
    if (const QRect line = NoticeLine(); !line.isEmpty() && verticalScrollMode() == ScrollPerItem) {
        const int rows = model()->rowCount(rootIndex());
        const int fit = std::max(1, line.top() / std::max(1, line.height()));
        verticalScrollBar()->setRange(0, std::max(0, rows - fit));
    }
    AlignRowsToTop();
}

// A row that is scrolled to is also clear of the notice's line.
void ReportView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    QTableView::scrollTo(index, hint);
    const QRect line = NoticeLine();
    if (line.isEmpty() || !index.isValid()) {
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    while (rowViewportPosition(index.row()) + rowHeight(index.row()) > line.top() &&
           bar->value() < bar->maximum() && rowViewportPosition(index.row()) > 0) {
        bar->setValue(bar->value() + 1);
    }
}

// Scrolled to the end, a table would align its last row with the bottom edge and cut the
// top row; a list keeps whole rows from the top.
void ReportView::AlignRowsToTop() {
    if (verticalScrollMode() != ScrollPerItem || model() == nullptr ||
        model()->rowCount(rootIndex()) == 0) {
        return;
    }
    const int top = verticalHeader()->sectionPosition(verticalScrollBar()->value());
    if (top >= 0 && verticalHeader()->offset() != top) {
        verticalHeader()->setOffset(top);
        viewport()->update();
    }
}

}  // namespace tarnbeck
