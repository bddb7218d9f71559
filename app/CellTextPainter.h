#pragma once

#include <QCache>
#include <QFont>
#include <QString>
#include <QTextLayout>
#include <memory>

class QPainter;
class QStyleOptionViewItem;

namespace tarnbeck {

// A cell's text and the room and alignment it was laid out for.
struct CellTextKey {
    QString text;
    int width;
    int layout;  // direction and alignment

    bool operator==(const CellTextKey& other) const = default;
};
size_t qHash(const CellTextKey& key, size_t seed) noexcept;

// Paints a list cell as the Fusion style paints it (background, then one line of text)
// but lays out each text only once: the style lays out a cell's text three times at every
// repaint (to measure it, to elide it, to draw it), and after a refresh the rows in sight
// are mostly the ones that were there before. Only plain cells are painted here: one line
// that fits its cell, no check box, icon, wrapping, editor or focus frame of its own;
// anything else is left to the style. The pixels are the style's own.
class CellTextPainter {
  public:
    // Paints the cell and returns true, or returns false having painted nothing.
    bool Paint(QPainter* painter, const QStyleOptionViewItem& option) const;

  private:
    using Key = CellTextKey;
    struct Laid {
        QFont font;
        QTextLayout layout;
        bool oneLine = false;  // one line no wider than the cell
    };

    const Laid& LaidOut(const QStyleOptionViewItem& option, int width) const;

    // Counted in characters (see CostOf): about ten screens of a users list's cells, and
    // at most a megabyte or two however long the texts.
    mutable QCache<Key, Laid> laid_{16384};
    mutable std::unique_ptr<Laid> oversized_;  // a text too long to keep
};

}  // namespace tarnbeck
