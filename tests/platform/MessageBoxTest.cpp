// The real message box: modal, OK only, the icon of its style, and the application's
// title when it has none of its own. A timer answers it as a person would.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/MessageBox.h"

namespace tarnbeck {
namespace {

struct Seen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool modal = false;
};

Seen ShowAndAnswer(const QString& prompt, int style, const QString& title) {
    Seen seen;
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        seen = {box->windowTitle(), box->text(), box->icon(), int(box->buttons().size()),
                box->isModal()};
        box->button(QMessageBox::Ok)->click();
    });
    ShowMessage(prompt, style, title);
    return seen;
}

TEST(MessageBoxTest, ShowsAModalBoxWithOkAndTheStylesIcon) {
    struct Case {
        int style;
        QString title;
        QString expectedTitle;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {MsgInformation, QStringLiteral("ข้อความ"), QStringLiteral("ข้อความ"),
         QMessageBox::Information},
        {MsgExclamation, QStringLiteral("Error messege  [COM_PATH]"),
         QStringLiteral("Error messege  [COM_PATH]"), QMessageBox::Warning},
        {MsgPlain, QString(), QStringLiteral("Tarnbeck"), QMessageBox::NoIcon},
    };
    for (const Case& c : cases) {
        const Seen seen = ShowAndAnswer(QStringLiteral("53  File not found"), c.style, c.title);
        EXPECT_EQ(seen.title, c.expectedTitle);
        EXPECT_EQ(seen.text, QStringLiteral("53  File not found"));
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, 1);
        EXPECT_TRUE(seen.modal);
    }
}

TEST(MessageBoxTest, AHookRecordsInsteadOfShowingAndCanBeRemoved) {
    std::vector<MessageRecord> recorded;
    SetMessageBoxHook([&](const MessageRecord& m) { recorded.push_back(m); });
    ShowMessage(QStringLiteral("Incorrect Format:\n\nHKEY_X\\"));
    const MessageBoxHook previous = SetMessageBoxHook({});
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].title, QStringLiteral("Tarnbeck"));
    EXPECT_EQ(recorded[0].style, MsgPlain);
    EXPECT_TRUE(bool(previous));
    EXPECT_EQ(ShowAndAnswer(QStringLiteral("x"), MsgPlain, {}).title, QStringLiteral("Tarnbeck"));
}

}  // namespace
}  // namespace tarnbeck
