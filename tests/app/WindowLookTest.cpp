// The window keeps the colours and style it was designed with whatever the desktop sets: a
// dark palette, palettes a platform theme gives kinds of widget, a theme changed while the
// window is open, and the style and theme overrides a user can set from outside the program
// (QT_STYLE_OVERRIDE, "-style", "-stylesheet", QT_QPA_PLATFORMTHEME with qt6ct's dark
// colours).

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <utility>
#include <vector>

#include "tests/fixtures/UsersWindow.h"

namespace tarnbeck {
namespace {

// A dark desktop theme's colours.
QPalette DarkPalette() {
    QPalette dark(QColor(53, 53, 53), QColor(45, 45, 45));
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::WindowText, Qt::white);
        dark.setColor(group, QPalette::Text, Qt::white);
        dark.setColor(group, QPalette::ButtonText, Qt::white);
        dark.setColor(group, QPalette::Base, QColor(30, 30, 30));
        dark.setColor(group, QPalette::AlternateBase, QColor(40, 40, 40));
        dark.setColor(group, QPalette::Highlight, QColor(200, 120, 0));
        dark.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    return dark;
}

int DifferingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return a.width() * a.height() + 1;
    }
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return differing;
}

class WindowLook : public testing::UsersWindow {
  protected:
    WindowLook() {
        db_->addUser(1, "20240301 08:00:00", QString::fromUtf8("สมชาย ใจดี"), "ACC-PC01");
        db_->addUser(1, "20240301 08:05:00", "Anna Keller", "SALES-02");
    }
    ~WindowLook() override {
        QApplication::setPalette(QPalette());
        for (const char* kind : Kinds) {
            QApplication::setPalette(QPalette(), kind);
        }
    }

    // The palettes a platform theme sets: the application's and some kinds' own.
    static constexpr const char* Kinds[] = {"QAbstractButton",     "QPushButton", "QLineEdit",
                                            "QAbstractItemView",   "QHeaderView", "QLabel",
                                            "QAbstractScrollArea", "QScrollBar",  "QFrame"};
    static void UseDarkDesktop() {
        QApplication::setPalette(DarkPalette());
        for (const char* kind : Kinds) {
            QApplication::setPalette(DarkPalette(), kind);
        }
    }

    void OpenActive() {
        Open();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }

    // The window with each page in front, as a person sees it.
    std::vector<QImage> Pictures() {
        std::vector<QImage> pictures;
        for (QPushButton* tab : window_->cmdTab) {
            QTest::mouseClick(tab, Qt::LeftButton);
            QApplication::processEvents();
            pictures.push_back(window_->grab().toImage());
        }
        return pictures;
    }

    static void ExpectSame(const std::vector<QImage>& actual, const std::vector<QImage>& designed,
                           const char* what) {
        ASSERT_EQ(actual.size(), designed.size());
        for (std::size_t page = 0; page < designed.size(); ++page) {
            EXPECT_EQ(DifferingPixels(actual[page], designed[page]), 0)
                << what << ", page " << page;
        }
    }
};

TEST_F(WindowLook, ADarkDesktopPaletteLeavesTheWindowAsDesigned) {
    OpenActive();
    const std::vector<QImage> designed = Pictures();

    UseDarkDesktop();
    ExpectSame(Pictures(), designed, "the theme changed while the window was open");

    window_.reset();
    OpenActive();
    ExpectSame(Pictures(), designed, "a window opened under the dark theme");
}

// The program itself, started as a process with what a user can set from outside.
TEST_F(WindowLook, TheProgramKeepsItsLookUnderStyleAndThemeOverrides) {
    const QString qt6ct = QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                          QStringLiteral("/platformthemes/libqt6ct.so");
    ASSERT_TRUE(QFile::exists(qt6ct)) << "qt6ct is missing (scripts/setup.sh installs it)";
    // Its dark colours and another style; the font stays the default one, since the window
    // takes its font's family from the desktop by design.
    const QString config = ws_.writeFile(QStringLiteral("xdg/qt6ct/qt6ct.conf"),
                                         "[Appearance]\n"
                                         "color_scheme_path=/usr/share/qt6ct/colors/darker.conf\n"
                                         "custom_palette=true\n"
                                         "style=Windows\n"
                                         "[Fonts]\n"
                                         "general=\"" +
                                             QApplication::font().toString().toUtf8() + "\"\n");
    const QString configHome = QFileInfo(QFileInfo(config).path()).path();
    // A style sheet that would make the boxes' text white on white.
    const QString styleSheet =
        ws_.writeFile(QStringLiteral("dark.qss"),
                      "QWidget { color: white; } QLineEdit, QTableView { background: #202020; }\n");

    const auto run = [this](const QStringList& options,
                            const std::vector<std::pair<QString, QString>>& environment) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : environment) {
            env.insert(name, value);
        }
        QProcess program;
        program.setProcessEnvironment(env);
        const QString out = ws_.path(QStringLiteral("window"));
        program.start(QStringLiteral(WINDOW_PICTURE), options + QStringList{out});
        EXPECT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        std::vector<QImage> pictures;
        for (int page = 0; page < 3; ++page) {
            pictures.emplace_back(out + QStringLiteral("-%1.png").arg(page));
        }
        return pictures;
    };

    const std::vector<QImage> designed = run({}, {});
    ASSERT_FALSE(designed.front().isNull());
    struct Case {
        const char* what;
        QStringList options;
        std::vector<std::pair<QString, QString>> environment;
    };
    const Case cases[] = {
        {"QT_STYLE_OVERRIDE=Windows", {}, {{"QT_STYLE_OVERRIDE", "Windows"}}},
        {"-style windows", {"-style", "windows"}, {}},
        {"-stylesheet with light text", {"-stylesheet", styleSheet}, {}},
        {"qt6ct with its dark colours",
         {},
         {{"QT_QPA_PLATFORMTHEME", "qt6ct"}, {"XDG_CONFIG_HOME", configHome}}},
    };
    for (const Case& c : cases) {
        ExpectSame(run(c.options, c.environment), designed, c.what);
    }
}

}  // namespace
}  // namespace tarnbeck
