// Keys and clicks in the sequences a person makes them, through the window system's own
// path (the window's QWindow), not by calling handlers: F5 after other keys, a key twice on
// a picture button, a double-click on a picture button.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/ACClnt01.h"
#include "app/PictureBox.h"
#include "password/Codec.h"
#include "platform/WinReg.h"
#include "tests/fixtures/MessageRecorder.h"
#include "tests/fixtures/TempWorkspace.h"
#include "tests/fixtures/db/TestDatabase.h"
#include "userlist/UserListModel.h"

namespace tarnbeck {
namespace {

class InputSequencesTest : public ::testing::Test {
  protected:
    InputSequencesTest() {
        const std::string key = AccountKey.toStdString();
        WinReg::CreateKey(key);
        WinReg::SetStringValue(key, "Common", workspace.commonPath().toStdString());
        WinReg::SetStringValue(key, "Server", "server");
        db = std::make_unique<testing::TestDatabase>(workspace.commonPath());
        db->addGate(QStringLiteral("/data"));
        db->addUser(1, "20240301 08:00:00", "first", "PC-1");
        window = std::make_unique<ACClnt01>();
        window->show();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        messages.clear();
    }

    // A key pressed and released, delivered the two ways keys arrive: through the window
    // system (to the window, which hands it to the control that has the focus), and
    // straight to the control that has the focus.
    void Press(Qt::Key key, const QString& text = {}) {
        if (throughWindowSystem) {
            QTest::sendKeyEvent(QTest::Press, window->windowHandle(), key, text, Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, window->windowHandle(), key, text, Qt::NoModifier);
        } else {
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            QTest::sendKeyEvent(QTest::Press, focused, key, text, Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, focused, key, text, Qt::NoModifier);
        }
    }

    // Presses the keys one after the other from one place, as a keyboard sends them: the
    // events then come alike, down to where they lie in memory.
    void PressAll(const std::vector<std::pair<Qt::Key, QString>>& keys) {
        for (const auto& [key, text] : keys) {
            Press(key, text);
        }
    }

    testing::TempWorkspace workspace;
    testing::MessageRecorder messages;
    std::unique_ptr<testing::TestDatabase> db;
    std::unique_ptr<ACClnt01> window;
    bool throughWindowSystem = true;
};

// The window sees every key press once, whatever the keys before it did: every F5 reloads
// the list (one reset of the list each).
TEST_F(InputSequencesTest, F5RefreshesWhateverKeysCameBefore) {
    using Keys = std::vector<std::pair<Qt::Key, QString>>;
    const std::pair<Qt::Key, QString> f5{Qt::Key_F5, QString()};
    struct Case {
        const char* after;
        QWidget* focus;
        Keys keys;
    };
    const Case cases[] = {
        {"a key typed into a text box", window->txtip[0], {{Qt::Key_A, QStringLiteral("a")}, f5}},
        {"arrow keys in the users list", window->LV1, {{Qt::Key_Down, {}}, {Qt::Key_Up, {}}, f5}},
        {"F5 itself", window->txtip[1], {f5, f5, f5}},
        {"a key the focused tab button ignores", window->cmdTab[2], {{Qt::Key_F1, {}}, f5}},
        {"Tab moving the focus", window->txtip[0], {{Qt::Key_Tab, {}}, f5}},
        {"typing into a password box",
         window->txtip[2],
         {{Qt::Key_X, QStringLiteral("x")}, {Qt::Key_Backspace, {}}, f5}},
    };
    for (const bool windowSystem : {true, false}) {
        throughWindowSystem = windowSystem;
        for (const Case& c : cases) {
            c.focus->setFocus();
            QSignalSpy refreshes(window->userList(), &QAbstractItemModel::modelReset);
            Keys keys = c.keys;
            keys.push_back(f5);  // and once more
            PressAll(keys);
            const auto f5s = std::count(keys.begin(), keys.end(), f5);
            EXPECT_EQ(refreshes.count(), f5s)
                << "F5 after " << c.after << (windowSystem ? "" : ", sent to the control");
        }
    }
    EXPECT_TRUE(messages.messages().empty());
}

// A focused picture button works like a push button for every press of Space or Enter.
TEST_F(InputSequencesTest, EveryPressOfSpaceOrEnterOnAPictureButtonClicksIt) {
    window->cmdTab[2]->setFocus();
    const std::pair<Qt::Key, QString> keys[] = {{Qt::Key_Space, QStringLiteral(" ")},
                                                {Qt::Key_Space, QStringLiteral(" ")},
                                                {Qt::Key_Return, QStringLiteral("\r")},
                                                {Qt::Key_Space, QStringLiteral(" ")}};
    for (const bool windowSystem : {true, false}) {
        throughWindowSystem = windowSystem;
        for (const auto& key : keys) {
            // The refusal puts the focus into the new-password box; the operator tabs back.
            window->PicCtrl[2]->setFocus();
            PressAll({key});
        }
    }
    // The new password is empty, so every click is refused with the same box.
    ASSERT_EQ(messages.messages().size(), 8U);
    for (const testing::ShownMessage& m : messages.messages()) {
        EXPECT_EQ(m.prompt, QStringLiteral("กรุณาป้อนรหัสใหม่"));
    }
}

// A double-click is one click: the password changes once, and no second run of the action
// finds the boxes emptied and asks for a new password.
TEST_F(InputSequencesTest, ADoubleClickOnAPictureButtonRunsItsActionOnce) {
    const Codec codec;
    const std::string key = "5820364917";
    const QByteArray carried = "1\r\n2\r\n3\r\n4\r\n5\r\n";
    auto fileWith = [&](const std::string& password) {
        return QByteArray::fromStdString(key + "\r\n" + codec.Encode(password, key) + "\r\n") +
               carried + QByteArray::fromStdString(codec.Encode("EOF", key)) + "\r\n";
    };
    workspace.writeFile(QStringLiteral("Common/Adma.dat"), fileWith("kavenda"));
    window->cmdTab[2]->setFocus();
    window->txtip[2]->setText(QStringLiteral("kavenda"));
    window->txtip[3]->setText(QStringLiteral("next"));
    window->txtip[4]->setText(QStringLiteral("next"));

    const QPoint at = window->PicCtrl[2]->mapTo(window.get(), QPoint(20, 20));
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, at);

    EXPECT_TRUE(messages.messages().empty()) << messages.messages()[0].prompt.toStdString();
    EXPECT_EQ(workspace.readFile(QStringLiteral("Common/Adma.dat")), fileWith("next"));

    // And a click after the double-click is a click again.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
    ASSERT_EQ(messages.messages().size(), 1U);
    EXPECT_EQ(messages.messages()[0].prompt, QStringLiteral("กรุณาป้อนรหัสใหม่"));
}

}  // namespace
}  // namespace tarnbeck
