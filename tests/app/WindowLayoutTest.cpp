// The window as a person sees it: every control at its place, captions and tooltips,
// page switching by click and by the Tab key, and the masked password boxes.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "app/ACClnt01.h"
#include "app/PictureBox.h"
#include "platform/Browse.h"
#include "platform/WinReg.h"
#include "tests/fixtures/MessageRecorder.h"
#include "tests/fixtures/TempWorkspace.h"

namespace tarnbeck {
namespace {

class WindowLayoutTest : public ::testing::Test {
  protected:
    WindowLayoutTest() {
        WinReg::SetStringValue(AccountKey.toStdString(), "Common",
                               workspace.commonPath().toStdString());
        WindowServices services = WindowServices::Default();
        services.computerName = [] { return QStringLiteral("PC-LAYOUT"); };
        window = std::make_unique<ACClnt01>(services);
    }

    // The page that lies in front: the last of the three in the window's stacking order.
    int frontPage() const {
        int front = -1;
        qsizetype best = -1;
        const QObjectList& children = window->children();
        for (int i = 0; i < 3; ++i) {
            const qsizetype at = children.indexOf(window->FM1[size_t(i)]);
            if (at > best) {
                best = at;
                front = i;
            }
        }
        return front;
    }

    // Whether a person looking at the window sees `control` at its place: nothing of another
    // page lies over its middle.
    bool seenWhereItIs(QWidget* control) const {
        const QWidget* seen =
            window->childAt(control->mapTo(window.get(), control->rect().center()));
        return seen == control || control->isAncestorOf(seen);
    }

    void showAndActivate() {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    testing::TempWorkspace workspace;
    testing::MessageRecorder messages;
    std::unique_ptr<ACClnt01> window;
};

struct ControlCase {
    const char* name;
    QRect geometry;  // logical pixels, relative to the container
    const char* container;
    const char* text;
    const char* tooltip;
};

TEST_F(WindowLayoutTest, EveryControlHasItsPlaceCaptionAndTooltip) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kavenda Utility"));
    EXPECT_EQ(window->size(), QSize(439, 256));
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the window is not resizable";
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_TRUE(window->testAttribute(Qt::WA_QuitOnClose)) << "closing it ends the program";

    const ControlCase cases[] = {
        {"cmdTab(0)", {3, 3, 97, 25}, "ACClnt01", "ฐานข้อมูล", "Database"},
        {"cmdTab(1)", {99, 3, 97, 25}, "ACClnt01", "ผู้ใช้งาน", "Logon User"},
        {"cmdTab(2)", {195, 3, 97, 25}, "ACClnt01", "เปลี่ยนรหัส Admin", ""},
        {"FM1(0)", {3, 21, 433, 233}, "ACClnt01", nullptr, ""},
        {"FM1(1)", {3, 21, 433, 233}, "ACClnt01", nullptr, ""},
        {"FM1(2)", {3, 21, 433, 233}, "ACClnt01", nullptr, ""},
        {"lbl(0)", {36, 36, 109, 19}, "FM1(0)", "ตำแหน่งข้อมูล:", "Location:"},
        {"txtip(0)", {36, 57, 301, 21}, "FM1(0)", "", ""},
        {"cmdBrowse", {339, 57, 28, 22}, "FM1(0)", "...", ""},
        {"lbl(1)", {36, 144, 109, 19}, "FM1(0)", "ชื่อ Server:", "Server's name:"},
        {"txtip(1)", {36, 165, 232, 21}, "FM1(0)", "PC-LAYOUT", ""},
        {"cmb1", {36, 165, 250, 22}, "FM1(0)", nullptr, ""},
        {"PicCtrl(1)", {384, 12, 45, 45}, "FM1(0)", nullptr, ""},
        {"PicCtrl(0)", {384, 123, 45, 45}, "FM1(0)", nullptr, ""},
        {"LV1", {3, 9, 427, 200}, "FM1(1)", nullptr, ""},
        {"lbl(2)", {9, 216, 418, 16}, "FM1(1)", "กด F5 เพื่อ refresh", "press F5 to refresh"},
        {"lbl(4)", {93, 75, 76, 22}, "FM1(2)", "รหัสเดิม", ""},
        {"txtip(2)", {174, 75, 160, 22}, "FM1(2)", "", ""},
        {"lbl(5)", {93, 114, 76, 22}, "FM1(2)", "รหัสใหม่", ""},
        {"txtip(3)", {174, 114, 160, 22}, "FM1(2)", "", ""},
        {"lbl(6)", {93, 141, 76, 22}, "FM1(2)", "ยืนยันรหัสใหม่", ""},
        {"txtip(4)", {174, 141, 160, 22}, "FM1(2)", "", ""},
        {"lbl(3)",
         {9, 216, 418, 16},
         "FM1(2)",
         "ใส่รหัสเดิม, รหัสใหม่ และ ยืนยันรหัสใหม่  เรียบร้อยแล้วกดปุ่ม บันทึก",
         ""},
        {"PicCtrl(2)", {384, 12, 45, 45}, "FM1(2)", nullptr, ""},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* control = window->findChild<QWidget*>(QString::fromUtf8(c.name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->geometry(), c.geometry);
        EXPECT_EQ(control->parentWidget()->objectName(), QString::fromUtf8(c.container));
        EXPECT_EQ(control->toolTip(), QString::fromUtf8(c.tooltip));
        EXPECT_FALSE(control->accessibleName().isEmpty()) << "screen readers need a name";
        if (c.text == nullptr) {
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(control)) {
            EXPECT_EQ(label->text(), QString::fromUtf8(c.text));
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            EXPECT_EQ(button->text(), QString::fromUtf8(c.text));
        } else if (auto* box = qobject_cast<QLineEdit*>(control)) {
            EXPECT_EQ(box->text(), QString::fromUtf8(c.text));
        }
    }
    EXPECT_TRUE(window->Line1->geometry().contains(QPoint(0, 117)));
    EXPECT_TRUE(window->Line1->geometry().contains(QPoint(431, 117)));
}

TEST_F(WindowLayoutTest, OpensOnTheDatabasePageWithTheFirstTabFocused) {
    showAndActivate();
    EXPECT_EQ(frontPage(), 0);
    EXPECT_EQ(QApplication::focusWidget(), window->cmdTab[0]);
    const QObjectList& children = window->children();
    EXPECT_GT(children.indexOf(window->cmdTab[0]), children.indexOf(window->cmdTab[1]))
        << "the selected tab lies over its neighbour";
}

TEST_F(WindowLayoutTest, ClickingTabsBringsExactlyTheirPageToTheFrontUnderTheTabs) {
    showAndActivate();
    for (int tab : {1, 2, 0, 2}) {
        SCOPED_TRACE(tab);
        QTest::mouseClick(window->cmdTab[size_t(tab)], Qt::LeftButton);
        EXPECT_EQ(frontPage(), tab);
        // What a person sees in the middle of the page area belongs to that page only.
        QWidget* seen = window->childAt(window->FM1[0]->geometry().center());
        ASSERT_NE(seen, nullptr);
        EXPECT_TRUE(seen == window->FM1[size_t(tab)] ||
                    window->FM1[size_t(tab)]->isAncestorOf(seen));
        const QObjectList& children = window->children();
        for (QPushButton* button : window->cmdTab) {
            EXPECT_GT(children.indexOf(button), children.indexOf(window->FM1[size_t(tab)]));
        }
    }
}

// The Tab order is the window's own, across the pages; whatever control it reaches, that
// control's page is in front (the "..." button of the Database page comes after the users
// list), so the focus never rests on a control the operator can't see.
TEST_F(WindowLayoutTest, TabKeyWalksTheTabOrderAndThroughThePages) {
    showAndActivate();
    const std::vector<std::pair<QWidget*, int>> order{
        {window->txtip[0], 0},  {window->txtip[1], 0},   {window->PicCtrl[1], 0},
        {window->cmdTab[1], 1}, {window->LV1, 1},        {window->cmdBrowse, 0},
        {window->cmdTab[2], 2}, {window->txtip[2], 2},   {window->txtip[3], 2},
        {window->txtip[4], 2},  {window->PicCtrl[2], 2}, {window->cmdTab[0], 0},
    };
    for (const auto& [expected, page] : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), expected) << expected->objectName().toStdString();
        EXPECT_EQ(frontPage(), page) << expected->objectName().toStdString();
        EXPECT_TRUE(seenWhereItIs(expected)) << expected->objectName().toStdString();
    }
    // Shift+Tab walks the same ring backwards, from every page.
    for (auto it = order.rbegin() + 1; it != order.rend(); ++it) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), it->first) << it->first->objectName().toStdString();
        EXPECT_EQ(frontPage(), it->second) << it->first->objectName().toStdString();
        EXPECT_TRUE(seenWhereItIs(it->first)) << it->first->objectName().toStdString();
    }
}

// The operator's path to the fault: from a covered page's neighbour to the "..." button, Space
// opens the picker, Cancel hands the focus to the data-location box, and typing goes on.
// Every step happens on the Database page in front; a click on a control of a covered page
// (as assistive tools can make) brings its page too.
TEST_F(WindowLayoutTest, AControlOfACoveredPageThatGetsTheFocusComesToTheFront) {
    showAndActivate();
    int pageWhilePicking = -1;
    const FolderDialog previous = SetFolderDialogHook([&](const QString&) {
        pageWhilePicking = frontPage();
        return QString();  // cancelled
    });
    window->txtip[0]->setText(QStringLiteral("/srv/kavenda/data"));
    struct Path {
        const char* what;
        QWidget* start;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Path paths[] = {
        {"Tab from the users list", window->LV1, Qt::Key_Tab, Qt::NoModifier},
        {"Shift+Tab from the password tab", window->cmdTab[2], Qt::Key_Backtab, Qt::ShiftModifier},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.what);
        QTest::mouseClick(window->cmdTab[path.start == window->LV1 ? 1 : 2], Qt::LeftButton);
        path.start->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(path.start, path.key, path.modifiers);
        ASSERT_EQ(QApplication::focusWidget(), window->cmdBrowse);
        EXPECT_EQ(frontPage(), 0);
        QTest::keyClick(window->cmdBrowse, Qt::Key_Space);
        EXPECT_EQ(pageWhilePicking, 0);
        ASSERT_EQ(QApplication::focusWidget(), window->txtip[0]);
        EXPECT_EQ(frontPage(), 0);
        EXPECT_TRUE(seenWhereItIs(window->txtip[0]));
    }
    SetFolderDialogHook(previous);

    for (int page : {0, 1, 2}) {
        for (QWidget* control :
             std::initializer_list<QWidget*>{window->txtip[1], window->LV1, window->txtip[3]}) {
            SCOPED_TRACE(control->objectName().toStdString());
            QTest::mouseClick(window->cmdTab[size_t(page)], Qt::LeftButton);
            QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
            ASSERT_EQ(QApplication::focusWidget(), control);
            EXPECT_TRUE(seenWhereItIs(control));
        }
    }
}

// Ctrl+Tab and Ctrl+PgDn go to the next page, Ctrl+Shift+Tab and Ctrl+PgUp to the
// previous one, round the three, whatever control has the focus; the page's tab takes the
// focus. The key does nothing else (Ctrl+PgDn does not page the list).
TEST_F(WindowLayoutTest, CtrlTabAndCtrlPageKeysMoveBetweenThePages) {
    showAndActivate();
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int step;
    };
    const Key keys[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
        {Qt::Key_PageDown, Qt::ControlModifier, 1},
        {Qt::Key_PageUp, Qt::ControlModifier, -1},
    };
    const std::pair<QWidget*, int> starts[] = {
        {window->cmdTab[0], 0}, {window->txtip[0], 0},  {window->cmdTab[1], 1},
        {window->LV1, 1},       {window->cmdTab[2], 2}, {window->txtip[3], 2},
    };
    for (const auto& [start, page] : starts) {
        for (const Key& key : keys) {
            SCOPED_TRACE(start->objectName().toStdString() + " " + std::to_string(key.key));
            start->setFocus(Qt::MouseFocusReason);
            ASSERT_EQ(frontPage(), page);
            const int scrolled = window->LV1->verticalScrollBar()->value();
            QTest::keyClick(start, key.key, key.modifiers);
            const int expected = (page + key.step + 3) % 3;
            EXPECT_EQ(frontPage(), expected);
            EXPECT_EQ(QApplication::focusWidget(), window->cmdTab[size_t(expected)]);
            EXPECT_EQ(window->LV1->verticalScrollBar()->value(), scrolled);
        }
    }
}

// The tab of the page in front looks selected, and screen readers hear which it is, however
// the page came to the front.
TEST_F(WindowLayoutTest, TheTabOfThePageInFrontLooksSelectedAndSaysSo) {
    showAndActivate();
    const auto checkedTabs = [this] {
        std::vector<int> checked;
        for (int tab = 0; tab < 3; ++tab) {
            QAccessibleInterface* button =
                QAccessible::queryAccessibleInterface(window->cmdTab[size_t(tab)]);
            if (button != nullptr && button->state().checked) {
                checked.push_back(tab);
            }
        }
        return checked;
    };
    EXPECT_EQ(checkedTabs(), std::vector<int>{0});
    const QImage unselected = window->cmdTab[1]->grab().toImage();

    QTest::mouseClick(window->cmdTab[1], Qt::LeftButton);
    EXPECT_EQ(checkedTabs(), std::vector<int>{1});
    EXPECT_NE(window->cmdTab[1]->grab().toImage(), unselected) << "the selected tab looks it";
    QTest::mouseClick(window->cmdTab[1], Qt::LeftButton);  // a second click keeps it selected
    EXPECT_EQ(checkedTabs(), std::vector<int>{1});
    QTest::keyClick(window->cmdTab[1], Qt::Key_Space);
    EXPECT_EQ(checkedTabs(), std::vector<int>{1});

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(checkedTabs(), std::vector<int>{2});
    window->txtip[0]->setFocus(Qt::MouseFocusReason);  // a control of a covered page
    EXPECT_EQ(checkedTabs(), std::vector<int>{0});
    QTest::keyClick(window->txtip[0], Qt::Key_Tab);
    QTest::keyClick(window->txtip[1], Qt::Key_Tab);
    QTest::keyClick(window->PicCtrl[1], Qt::Key_Tab);
    EXPECT_EQ(checkedTabs(), std::vector<int>{1});
    EXPECT_NE(window->cmdTab[1]->grab().toImage(), unselected);
}

TEST_F(WindowLayoutTest, HiddenControlsNeverShowNorTakeTheFocus) {
    showAndActivate();
    for (int tab : {0, 1, 2}) {
        QTest::mouseClick(window->cmdTab[size_t(tab)], Qt::LeftButton);
        EXPECT_FALSE(window->cmb1->isVisible());
        EXPECT_FALSE(window->PicCtrl[0]->isVisible());
    }
    for (int step = 0; step < 30; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), window->cmb1);
        EXPECT_NE(QApplication::focusWidget(), window->PicCtrl[0]);
    }
}

TEST_F(WindowLayoutTest, PasswordBoxesShowABulletPerCharacter) {
    for (int i : {2, 3, 4}) {
        QLineEdit* box = window->txtip[size_t(i)];
        QTest::keyClicks(box, QStringLiteral("ab 1"));
        box->insert(QStringLiteral("ก"));  // typed through an input method
        EXPECT_EQ(box->text(), QStringLiteral("ab 1ก"));
        EXPECT_EQ(box->displayText(), QString(5, QChar(0x2022)));
    }
    EXPECT_EQ(window->txtip[0]->echoMode(), QLineEdit::Normal);
}

}  // namespace
}  // namespace tarnbeck
