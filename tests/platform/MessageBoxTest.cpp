// Message boxes: every part of the program shows them the same one way, and the program's
// box is modal, OK only, with the icon of its style and the application's title when it has
// none of its own. A timer answers the real box as a person would.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "platform/WinReg.h"

namespace tarnbeck {
namespace {

struct Seen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool modal = false;
    int width = 0;
};

// Shows a message the program's way, with the program's box installed, and answers it.
Seen ShowAndAnswer(const QString& prompt, int style, const QString& title) {
    Seen seen;
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        seen = {box->windowTitle(),         box->text(),    box->icon(),
                int(box->buttons().size()), box->isModal(), box->width()};
        box->button(QMessageBox::Ok)->click();
    });
    const MessageBoxHook previous = SetMessageBoxHook(&ShowModalMessageBox);
    ShowMessage(prompt.toStdString(), style, title.toStdString());
    SetMessageBoxHook(previous);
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

// A box with a short prompt under a long title is still as wide as the title needs: its
// text in the title bar's font, bold, and room for the window's icon and close button.
TEST(MessageBoxTest, ABoxIsAtLeastAsWideAsItsTitle) {
    const QString titles[] = {
        QStringLiteral("Error messege  [Admin password change]"),
        QStringLiteral("Error messege  [COM_PATH]"),
        QStringLiteral("ข้อความ"),
    };
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    const int bar =
        std::max(QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight), metrics.height());
    for (const QString& title : titles) {
        const Seen seen =
            ShowAndAnswer(QStringLiteral("53  File not found"), MsgExclamation, title);
        EXPECT_GE(seen.width, metrics.horizontalAdvance(title) + 2 * bar) << title.toStdString();
    }
}

// The window's pages and the registry module reach the same installed box; a test's
// recorder replaces it and gives back the one before.
TEST(MessageBoxTest, EveryPartShowsItsBoxesThroughTheOneInstalledHook) {
    std::vector<MessageRecord> recorded;
    const MessageBoxHook before =
        SetMessageBoxHook([&](const MessageRecord& m) { recorded.push_back(m); });
    ShowMessage("53  File not found", MsgExclamation, "Error messege  [Admin password change]");
    WinReg::KeyExists("HKEY_X\\");  // a malformed key path is reported in a box
    const MessageBoxHook recorder = SetMessageBoxHook(before);
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].title, "Error messege  [Admin password change]");
    EXPECT_EQ(recorded[0].style, MsgExclamation);
    EXPECT_EQ(recorded[1].prompt, "Incorrect Format:\n\nHKEY_X\\");
    EXPECT_EQ(recorded[1].title, "Tarnbeck");
    EXPECT_EQ(recorded[1].style, MsgPlain);
    EXPECT_TRUE(bool(recorder));
}

}  // namespace
}  // namespace tarnbeck
