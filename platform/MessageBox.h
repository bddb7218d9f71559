#pragma once

#include <QString>

#include "platform/Messages.h"

namespace tarnbeck {

// Application title, shown by a message box that has no title of its own.
inline const QString ApplicationTitle = QString::fromUtf8(ApplicationTitleUtf8);

// The program's message box: modal, with an OK button and the style's icon, over the active
// window, and at least as wide as its title needs. The program installs it with
// SetMessageBoxHook(&ShowModalMessageBox).
void ShowModalMessageBox(const MessageRecord& message);

}  // namespace tarnbeck
