// Picture buttons: lighting and putting back with the images read only when the state
// changes, the colour scheme, and the dispatch of a click to the page's action.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <set>

#include "app/ACClnt01.h"
#include "app/PictureBox.h"
#include "platform/RuntimeError.h"
#include "platform/WinReg.h"
#include "tests/fixtures/MessageRecorder.h"
#include "tests/fixtures/TempWorkspace.h"

namespace tarnbeck {
namespace {

// Hands out one plain-coloured picture per file name and records every read, so that a
// test sees which file each button shows and when files were read.
class CountingLoader {
  public:
    // File names without their folder, in call order, including reads that then throw; tests clear
    // it before each step so only that step's reads are compared.
    std::vector<QString> reads;
    // A name listed here makes Load throw RuntimeError with err::FileNotFound, as a missing image
    // would, after the read has already been recorded.
    std::set<QString> missing;

    // Returns a 45 by 45 picture filled with the name's colour, so Shown can later tell from one
    // pixel which file a button displays.
    QPixmap Load(const QString& file) {
        reads.push_back(file.section(u'/', -1));
        if (missing.count(file.section(u'/', -1)) != 0) {
            throw RuntimeError(err::FileNotFound);
        }
        QPixmap picture(45, 45);
        picture.fill(ColourOf(file.section(u'/', -1)));
        return picture;
    }

    // The hue comes from qHash of the bare name modulo 360, with saturation and value fixed at
    // 200, so the same name gives the same colour within a run.
    static QColor ColourOf(const QString& name) {
        return QColor::fromHsv(int(qHash(name) % 360), 200, 200).toRgb();
    }
};

// Checks pixel (1, 1) against each of the four names' colours, taking the first match; a null
// picture or any other picture, such as the built-in one, reports "design".
QString Shown(const QLabel* button) {
    const QImage image = button->pixmap().toImage();
    for (const char* name : {"BtnMsg10.jpg", "BtnMsg11.jpg", "BtnMsg20.jpg", "BtnMsg21.jpg"}) {
        if (!image.isNull() &&
            image.pixel(1, 1) == CountingLoader::ColourOf(QString::fromLatin1(name)).rgb()) {
            return QString::fromLatin1(name);
        }
    }
    return QStringLiteral("design");
}

class PictureButtonsTest : public ::testing::Test {
  protected:
    // Points the account's Common value at the workspace and puts the counting loader in place
    // before building the window, then clears reads so start-up loads are not counted.
    std::unique_ptr<ACClnt01> Open() {
        WinReg::SetStringValue(AccountKey.toStdString(), "Common",
                               workspace.commonPath().toStdString());
        WindowServices services = WindowServices::Default();
        // The lambda reaches loader through this, so the returned window must not outlive the
        // fixture.
        services.loadPicture = [this](const QString& file) { return loader.Load(file); };
        auto window = std::make_unique<ACClnt01>(services);
        loader.reads.clear();
        return window;
    }

    testing::TempWorkspace workspace;
    testing::MessageRecorder messages;
    CountingLoader loader;
};

TEST_F(PictureButtonsTest, StartUpShowsTheNormalImagesAndTheColourScheme) {
    auto window = Open();
    EXPECT_EQ(Shown(window->PicCtrl[1]), QStringLiteral("BtnMsg20.jpg"));
    EXPECT_EQ(Shown(window->PicCtrl[2]), QStringLiteral("BtnMsg20.jpg"));
    // 99 is the value hotButton reports when no button is lit, as the hover cases also expect.
    EXPECT_EQ(window->hotButton(), 99);

    // The window, every page, the three tab buttons and the browse button all take this colour,
    // while the text boxes keep a different base colour.
    const QColor light(153, 184, 249);
    EXPECT_EQ(window->palette().color(QPalette::Window), light);
    for (QFrame* page : window->FM1) {
        EXPECT_EQ(page->palette().color(QPalette::Window), light);
    }
    for (QPushButton* button :
         {window->cmdTab[0], window->cmdTab[1], window->cmdTab[2], window->cmdBrowse}) {
        EXPECT_EQ(button->palette().color(QPalette::Button), light);
    }
    for (QLabel* label : window->lbl) {
        EXPECT_FALSE(label->autoFillBackground()) << "labels let the page colour through";
    }
    EXPECT_NE(window->txtip[0]->palette().color(QPalette::Base), light);
}

// kind chooses which handler gets index, expectedReads lists the file names that step must read in
// order, and hotAfter is the lit button afterwards.
struct HoverStep {
    enum Kind { MoveOver, FocusOn, MoveOverPage } kind;
    int index;
    std::vector<QString> expectedReads;
    int hotAfter;
};

// missing stays in force for the whole case; shownOn1 and shownOn2 are what buttons 1 and 2 show
// after the last step.
struct HoverCase {
    const char* what;
    std::set<QString> missing;
    std::vector<HoverStep> steps;
    QString shownOn1;
    QString shownOn2;
};

TEST_F(PictureButtonsTest, LightingReadsImagesOnlyWhenTheStateChanges) {
    const QString n20 = QStringLiteral("BtnMsg20.jpg");
    const QString l21 = QStringLiteral("BtnMsg21.jpg");
    const HoverCase cases[] = {
        {"moving inside one button reads once",
         {},
         {{HoverStep::MoveOver, 1, {l21}, 1},
          {HoverStep::MoveOver, 1, {}, 1},
          {HoverStep::MoveOver, 1, {}, 1}},
         l21,
         n20},
        {"the page background with nothing lit reads nothing",
         {},
         {{HoverStep::MoveOverPage, 0, {}, 99}, {HoverStep::MoveOverPage, 2, {}, 99}},
         n20,
         n20},
        {"the lit button goes back before the next one lights",
         {},
         {{HoverStep::FocusOn, 1, {l21}, 1},
          {HoverStep::MoveOver, 2, {n20, l21}, 2},
          {HoverStep::MoveOverPage, 1, {n20}, 99},
          {HoverStep::MoveOverPage, 1, {}, 99}},
         n20,
         n20},
        {"a missing lit image lights nothing",
         {l21},
         {{HoverStep::MoveOver, 1, {l21}, 99}},
         n20,
         n20},
    };
    // Each case gets a fresh window so no lit button carries over, and missing is set only after
    // Open, so start-up reads never fail.
    for (const HoverCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto window = Open();
        loader.missing = c.missing;
        for (const HoverStep& step : c.steps) {
            loader.reads.clear();
            // The window's handlers take a 16-bit index.
            const auto index = std::int16_t(step.index);
            switch (step.kind) {
                case HoverStep::MoveOver:
                    window->PicCtrl_MouseMove(index);
                    break;
                case HoverStep::FocusOn:
                    window->PicCtrl_GotFocus(index);
                    break;
                case HoverStep::MoveOverPage:
                    window->FM1_MouseMove(index);
                    break;
            }
            // In the third case, moving over button 2 while button 1 is lit reads BtnMsg20 to put
            // 1 back, then BtnMsg21 to light 2, leaving hotButton at 2.
            EXPECT_EQ(loader.reads, step.expectedReads);
            EXPECT_EQ(window->hotButton(), step.hotAfter);
        }
        EXPECT_EQ(Shown(window->PicCtrl[1]), c.shownOn1);
        EXPECT_EQ(Shown(window->PicCtrl[2]), c.shownOn2);
    }
}

// Button 2's lit image is missing: button 1 is already put back to its normal picture, yet
// hotButton still reports 1, so the retry reads BtnMsg20 for button 1 again before lighting button
// 2.
TEST_F(PictureButtonsTest, AFailedLightingKeepsTheOldHotButtonAndTriesAgain) {
    auto window = Open();
    window->PicCtrl_MouseMove(1);
    loader.missing = {QStringLiteral("BtnMsg21.jpg")};
    window->PicCtrl_MouseMove(2);
    EXPECT_EQ(Shown(window->PicCtrl[1]), QStringLiteral("BtnMsg20.jpg")) << "put back first";
    EXPECT_EQ(window->hotButton(), 1);
    loader.missing.clear();
    loader.reads.clear();
    window->PicCtrl_MouseMove(2);
    EXPECT_EQ(loader.reads, (std::vector<QString>{QStringLiteral("BtnMsg20.jpg"),
                                                  QStringLiteral("BtnMsg21.jpg")}));
    EXPECT_EQ(window->hotButton(), 2);
}

// With the default loader and no skin folder, the 44 by 44 built-in pictures stay, and hovering
// changes neither the picture nor the lit button.
TEST_F(PictureButtonsTest, WithoutTheSkinFolderTheDesignPicturesStayAndClicksStillWork) {
    WinReg::SetStringValue(AccountKey.toStdString(), "Common",
                           workspace.commonPath().toStdString());
    WindowServices services = WindowServices::Default();  // the real loader, no skin folder
    ACClnt01 window(services);
    const QImage design = window.PicCtrl[1]->pixmap().toImage();
    ASSERT_FALSE(design.isNull());
    EXPECT_EQ(design.size(), QSize(44, 44));
    window.PicCtrl_MouseMove(1);
    window.FM1_MouseMove(0);
    EXPECT_EQ(window.PicCtrl[1]->pixmap().toImage(), design);
    EXPECT_EQ(window.hotButton(), 99);

    messages.clear();
    window.PicCtrl_Click(2);  // the password page's action runs: nothing typed, so it refuses
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].title, QStringLiteral("ข้อความ"));
}

TEST_F(PictureButtonsTest, RealMouseAndKeyboardReachTheButtons) {
    auto window = Open();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    // Sends the move straight to the widget with its local and global positions and no button
    // held.
    auto moveOver = [](QWidget* widget, QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    };
    moveOver(window->PicCtrl[1], QPoint(20, 20));
    EXPECT_EQ(window->hotButton(), 1);
    // Point (5, 200) on page 0 counts as page background, which puts the lit button back.
    moveOver(window->FM1[0], QPoint(5, 200));
    EXPECT_EQ(window->hotButton(), 99);

    // The password page's button, clicked and pressed with Space: the empty new
    // password is refused each time.
    QTest::mouseClick(window->cmdTab[2], Qt::LeftButton);
    // Cleared after the tab click, so only the two refusals from the save button are counted.
    messages.clear();
    QTest::mouseClick(window->PicCtrl[2], Qt::LeftButton, {}, QPoint(20, 20));
    window->PicCtrl[2]->setFocus();
    QTest::keyClick(window->PicCtrl[2], Qt::Key_Space);
    ASSERT_EQ(messages.messages().size(), 2u);
    EXPECT_EQ(messages.messages()[1].prompt, QStringLiteral("กรุณาป้อนรหัสใหม่"));
    // Giving the button focus with setFocus is what lit it, not the mouse.
    EXPECT_EQ(window->hotButton(), 2) << "the focus lit the button";
}

// Button 0 is hidden; clicking it must show no message, save no server name and leave the window
// open.
TEST_F(PictureButtonsTest, TheHiddenButtonDoesNothingWhenClicked) {
    auto window = Open();
    window->show();
    // Read before the text is typed, so any save by the click would show as a different value.
    const std::string stored = WinReg::GetStringValue(AccountKey.toStdString(), "Server");
    window->txtip[1]->setText(QStringLiteral("TYPED-BUT-NOT-SAVED"));
    messages.clear();
    window->PicCtrl_Click(0);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(WinReg::GetStringValue(AccountKey.toStdString(), "Server"), stored)
        << "the server's name was saved";
    EXPECT_TRUE(window->isVisible()) << "the window was closed";
}

}  // namespace
}  // namespace tarnbeck
