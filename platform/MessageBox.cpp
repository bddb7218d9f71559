#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <utility>

namespace tarnbeck {
namespace {

MessageBoxHook& InstalledHook() {
    static MessageBoxHook hook;
    return hook;
}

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

}  // namespace

void ShowMessage(const QString& prompt, int style, const QString& title) {
    MessageRecord record{prompt, style, title.isEmpty() ? ApplicationTitle : title};
    if (const auto& hook = InstalledHook()) {
        hook(record);
        return;
    }
    QMessageBox box(IconFor(style), record.title, record.prompt, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    return std::exchange(InstalledHook(), std::move(hook));
}

}  // namespace tarnbeck
