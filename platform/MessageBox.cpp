#include "platform/MessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStyle>

namespace tarnbeck {
namespace {

QMessageBox::Icon IconFor(int style) {
    switch (style) {
        case MsgExclamation:
            return QMessageBox::Warning;
        case MsgInformation:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// How wide a window must be to show `title` whole in its title bar: the text in the title
// bar's font (bold, to be safe where the desktop does not say), and room for the window's
// icon, its close button and the margins, about three title bars' height.
int WidthForTitle(const QString& title, const QWidget& window) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int text = QFontMetrics(font).horizontalAdvance(title);
    const int bar =
        std::max(window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window),
                 QFontMetrics(font).height());
    return text + 3 * bar;
}

}  // namespace

void ShowModalMessageBox(const MessageRecord& message) {
    const QString title = QString::fromStdString(message.title);
    QMessageBox box(IconFor(message.style), title, QString::fromStdString(message.prompt),
                    QMessageBox::Ok, QApplication::activeWindow());
    // The box sizes itself to its text; a long title and a short prompt would leave the title
    // cut short. A spacer across the box's grid holds it at least as wide as the title needs.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(
            new QSpacerItem(WidthForTitle(title, box), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
            grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
}

}  // namespace tarnbeck
