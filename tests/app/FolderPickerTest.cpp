// The "..." button: the chosen folder replaces the data location, cancel keeps it, and the
// data-location box takes the focus either way.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/ACClnt01.h"
#include "platform/Browse.h"
#include "platform/WinReg.h"
#include "tests/fixtures/MessageRecorder.h"
#include "tests/fixtures/TempWorkspace.h"

namespace tarnbeck {
namespace {

// Tests the "..." button. The fixture points the account key at a temporary workspace and installs
// a folder-dialog hook that uses fakeDialog when a test sets one, and the real dialog otherwise.
// It then opens the window with "/old/place" in the data-location box, and the destructor puts the
// previous hook back. The first test drives the fake dialog through a chosen, a cancelled and a
// NUL-containing answer. The second answers the real QFileDialog from a timer while the click
// waits in its modal loop.
class FolderPickerTest : public ::testing::Test {
  protected:
    FolderPickerTest() {
        WinReg::SetStringValue(AccountKey.toStdString(), "Common",
                               workspace.commonPath().toStdString());
        // The folder dialog a test puts in place, or the real one.
        previousDialog = SetFolderDialogHook([this](const QString& caption) {
            // The hook is in place before the window exists, so every dialog the window opens goes
            // through it.
            return fakeDialog ? fakeDialog(caption) : ShowFolderDialog(caption);
        });
        window = std::make_unique<ACClnt01>();
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->txtip[0]->setText(QStringLiteral("/old/place"));
        messages.clear();  // the start-up box about the missing database
    }

    ~FolderPickerTest() override { SetFolderDialogHook(std::move(previousDialog)); }

    FolderDialog fakeDialog;
    FolderDialog previousDialog;
    testing::TempWorkspace workspace;
    testing::MessageRecorder messages;
    std::unique_ptr<ACClnt01> window;
};

TEST_F(FolderPickerTest, TheChosenFolderReplacesTheTextAndCancelKeepsIt) {
    struct Case {
        QString answer;
        QString expected;
    };
    // The cases share one window and run in order: the cancelled case expects the text the first
    // case left behind. The third answer has an embedded NUL, and only the part before it is
    // expected.
    const Case cases[] = {
        {QStringLiteral("/srv/ข้อมูล/2026"), QStringLiteral("/srv/ข้อมูล/2026")},
        {QString(), QStringLiteral("/srv/ข้อมูล/2026")},  // cancelled
        {QStringLiteral("/data") + QChar(u'\0') + QStringLiteral("junk"), QStringLiteral("/data")},
    };
    for (const Case& c : cases) {
        QString caption;
        fakeDialog = [&](const QString& title) {
            caption = title;
            return c.answer;
        };
        // Moving the focus away first makes the focus check show that the click moved it into the
        // data-location box.
        window->cmdTab[1]->setFocus();
        QTest::mouseClick(window->cmdBrowse, Qt::LeftButton);
        EXPECT_EQ(caption, QStringLiteral("Browse for folder"));
        EXPECT_EQ(window->txtip[0]->text(), c.expected);
        EXPECT_EQ(QApplication::focusWidget(), window->txtip[0]);
    }
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(FolderPickerTest, TheRealDialogOffersFoldersAndGivesTheChosenOne) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    bool sawDialog = false;
    // Answer the dialog as soon as it is up, as a person typing the folder would.
    QTimer answer;
    // The timer polls because the dialog becomes the active modal widget only after
    // cmdBrowse_Click opens it; the callback runs inside the dialog's event loop.
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        answer.stop();
        sawDialog = true;
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Browse for folder"));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(folder.path());
        static_cast<QDialog*>(dialog)->accept();
    });
    answer.start();
    // The call blocks in the dialog until the timer answers, and sawDialog shows that the timer
    // did.
    window->cmdBrowse_Click();
    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(window->txtip[0]->text(), folder.path());
}

}  // namespace
}  // namespace tarnbeck
