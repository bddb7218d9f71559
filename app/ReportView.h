#pragma once

#include <QHeaderView>
#include <QString>
#include <QTableView>

namespace tarnbeck {

// A table view that looks and moves like a plain list of rows under column headers (a
// report view): no grid and no row headers, one row height for all rows taken from the
// font (with room for Thai marks), the focus frame around the whole current row, Left and Right
// scroll the columns, Home and End go to the first and last row, and rows stay aligned to the top.
// A table view keeps no per-row bookkeeping of its own, so a list of a million rows costs
// the view almost nothing.
class ReportView : public QTableView {
    Q_OBJECT

  public:
    explicit ReportView(QWidget* parent = nullptr);

    void doItemsLayout() override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

    // Says something about the rows as a whole, with `text`: it stands in a line at the
    // bottom of the list (in its middle when the list has no rows), which the last row can
    // be scrolled above; screen readers get it as the list's description. Rows not to be
    // trusted (out of date) are greyed as well; rows that are current but not all there are
    // left as they are. The empty text: nothing to say, the rows are current.
    enum class NoticeRows { Greyed, AsTheyAre };
    void SetNotice(const QString& text, NoticeRows rows = NoticeRows::Greyed);
    const QString& Notice() const { return notice_; }

  protected:
    // Puts `header` (a header of a kind of its own) over the columns, set up as the view's
    // first one was.
    void UseColumnHeader(QHeaderView* header);

    void initViewItemOption(QStyleOptionViewItem* option) const override;
    void paintEvent(QPaintEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    static void SetUpColumnHeader(QHeaderView* header);
    QRect NoticeLine() const;  // in the viewport; empty without a notice or rows
    void PaintFocusFrame(QPainter& painter) const;
    void PaintNotice(QPainter& painter) const;
    void UpdateRow(const QModelIndex& index);
    void FitRowHeight();
    void AlignRowsToTop();
    QModelIndex PageStep(const QModelIndex& current, bool up) const;

    QString measuredFor_;  // the font and style the row height was last measured for
    QString notice_;
    bool noticeGreysRows_ = false;
};

}  // namespace tarnbeck
