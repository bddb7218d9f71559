#pragma once

#include <QHeaderView>

namespace tarnbeck {

// Column headers that show the sort indicator as a small chevron centred above the
// caption, as list views on Windows do, instead of beside it: a narrow column ("ลำดับ" in
// 40 pixels) has no room beside its caption, and the indicator would cover the caption's
// end. The headers are a band higher than the captions need, sorted or not, so that the
// list does not move when the first sort shows the indicator.
class SortIndicatorHeader : public QHeaderView {
    Q_OBJECT

  public:
    explicit SortIndicatorHeader(QWidget* parent = nullptr);

  protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

  private:
    // The chevron's size, its distance from the section's top edge and from the caption's
    // highest mark, in pixels.
    static constexpr int ChevronWidth = 8;
    static constexpr int ChevronHeight = 4;
    static constexpr int ChevronTop = 2;
    static constexpr int ChevronGap = 1;
};

}  // namespace tarnbeck
