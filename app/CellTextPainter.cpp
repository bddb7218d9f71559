/*
 * Paints plain item-view cells by laying out each cell's text once with QTextLayout and keeping
 * the layout in a QCache keyed by text, width, direction and alignment. Paint first checks that
 * the cell is plain and painted by Fusion, then asks LaidOut for a layout sized to the text
 * rectangle. It returns false, painting nothing, when the text would not stay on one line within
 * that width. Otherwise the style paints the background with the text removed, and the cached
 * layout is drawn over it in the palette's text colour.
 */
#include "app/CellTextPainter.h"

#include <QApplication>
#include <QByteArrayView>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextLine>
#include <QWidget>

#include "userlist/TextHash.h"

namespace tarnbeck {

// Hashes the text's UTF-16 bytes, then mixes in the width scaled by a large odd multiplier and the
// layout word shifted high, so the width and alignment also change the hash.
size_t qHash(const CellTextKey& key, size_t seed) noexcept {
    const QByteArrayView bytes(reinterpret_cast<const char*>(key.text.utf16()),
                               key.text.size() * 2);
    return static_cast<size_t>(userlist::TextHash(bytes)) ^
           (static_cast<size_t>(key.width) * 0x9E3779B97F4A7C15ULL) ^
           (static_cast<size_t>(key.layout) << 48U) ^ seed;
}

namespace {

QTextOption CellTextOption(const QStyleOptionViewItem& option) {
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(option.direction);
    textOption.setAlignment(QStyle::visualAlignment(option.direction, option.displayAlignment));
    return textOption;
}

// The cells this painter can take: text only, shown whole in one line, painted by the
// style it was checked against.
bool IsPlainCell(const QStyleOptionViewItem& option, const QStyle* style) {
    constexpr auto Extras = QStyleOptionViewItem::WrapText |
                            QStyleOptionViewItem::HasCheckIndicator |
                            QStyleOptionViewItem::HasDecoration;
    constexpr auto Overlays = QStyle::State_Editing | QStyle::State_HasFocus;
    return (option.features & Extras) == 0 && (option.state & Overlays) == 0 &&
           option.showDecorationSelected &&
           style->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
}

// A laid-out text takes memory in proportion to its length, plus its layout's own.
qsizetype CostOf(const QString& text) {
    return text.size() + 32;
}

}  // namespace

const CellTextPainter::Laid& CellTextPainter::LaidOut(const QStyleOptionViewItem& option,
                                                      int width) const {
    // Direction goes above bit 16 and the alignment flags below it; right-to-left (1) with
    // AlignRight|AlignVCenter (0x82) gives 0x10082.
    const Key key{
        option.text, width,
        static_cast<int>(option.direction) << 16 | static_cast<int>(option.displayAlignment)};
    // The font is not in the key, so a cached layout is reused only when its font still matches;
    // otherwise it is rebuilt, and the insert replaces the old entry.
    if (Laid* found = laid_.object(key); found != nullptr && found->font == option.font) {
        return *found;
    }
    auto laid = std::make_unique<Laid>();
    laid->font = option.font;
    laid->layout.setText(option.text);
    laid->layout.setFont(option.font);
    laid->layout.setTextOption(CellTextOption(option));
    laid->layout.setCacheEnabled(true);  // keep the shaped glyphs for the next paint
    laid->layout.beginLayout();
    QTextLine line = laid->layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, 0));
    }
    // A second line exists only if text is left after the first, so its validity shows that the
    // text did not end in one line.
    const bool more = laid->layout.createLine().isValid();
    laid->layout.endLayout();
    // The width is checked too, because with manual wrapping a line may run wider than the width
    // it was given.
    laid->oneLine = line.isValid() && !more && line.naturalTextWidth() <= width;
    const qsizetype cost = CostOf(option.text);
    // A cost above maxCost (text longer than 16352 characters) would make QCache delete the layout
    // on insert, so it is kept outside the cache.
    if (cost > laid_.maxCost()) {
        oversized_ = std::move(laid);  // kept only until the next one
        return *oversized_;
    }
    const Laid* kept = laid.get();
    laid_.insert(key, laid.release(), cost);
    return *kept;
}

bool CellTextPainter::Paint(QPainter* painter, const QStyleOptionViewItem& option) const {
    const QWidget* widget = option.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    if (option.text.isEmpty() || !IsPlainCell(option, style)) {
        return false;
    }
    QStyleOptionViewItem background = option;
    // Without its text, the style's pass paints only the background and selection.
    background.text.clear();
    // Without an icon or check box and with the selection drawn edge to edge, the text's
    // room is the whole cell whatever the text, less the style's margin on either side.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &background, widget)
                               .adjusted(margin, 0, -margin, 0);
    const Laid& laid = LaidOut(option, textRect.width());
    const QSize size = laid.layout.boundingRect().size().toSize();
    if (!laid.oneLine) {
        return false;  // to be elided or broken: the style decides how
    }

    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    painter->save();
    // The clip is intersected with any clip already set, so a line drawn from the text rectangle
    // cannot spill into the next cell.
    painter->setClipRegion(painter->hasClipping() ? (painter->clipRegion() & option.rect)
                                                  : QRegion(option.rect));
    QPalette::ColorGroup group =
        (option.state & QStyle::State_Enabled) != 0 ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && (option.state & QStyle::State_Active) == 0) {
        group = QPalette::Inactive;
    }
    painter->setPen(option.palette.color(group, (option.state & QStyle::State_Selected) != 0
                                                    ? QPalette::HighlightedText
                                                    : QPalette::Text));
    // Only the vertical position comes from alignedRect; the horizontal alignment is already in
    // the layout's text option.
    const int top =
        QStyle::alignedRect(Qt::LayoutDirectionAuto, option.displayAlignment, size, textRect).top();
    laid.layout.draw(painter, QPointF(textRect.x(), top));
    painter->restore();
    return true;
}

}  // namespace tarnbeck
