#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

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

}  // namespace

void ShowModalMessageBox(const MessageRecord& message) {
    QMessageBox box(IconFor(message.style), QString::fromStdString(message.title),
                    QString::fromStdString(message.prompt), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

}  // namespace tarnbeck
