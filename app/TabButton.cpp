/*
 * Builds each tab button as a checkable push button that shows its caption.
 */
#include "app/TabButton.h"

namespace tarnbeck {

TabButton::TabButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    setCheckable(true);
}

}  // namespace tarnbeck
