// The Admin-password page: typing into the three boxes and clicking the page's save
// picture, with Adma.dat in the workspace's Common folder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <optional>

#include "app/ACClnt01.h"
#include "app/PictureBox.h"
#include "password/Codec.h"
#include "platform/AnsiText.h"
#include "platform/WinReg.h"
#include "tests/fixtures/FileChecks.h"
#include "tests/fixtures/MessageRecorder.h"
#include "tests/fixtures/TempWorkspace.h"

namespace tarnbeck {
namespace {

const QString Title = QStringLiteral("ข้อความ");
const QString ErrorTitle = QStringLiteral("Error messege  [Admin password change]");
const QString EnterNew = QStringLiteral("กรุณาป้อนรหัสใหม่");
const QString NoMatch = QStringLiteral("รหัสใหม่ไม่ตรงกับรหัสที่ยืนยัน");
const QString WrongOld = QStringLiteral("รหัสเดิมไม่ถูกต้อง");
const QString ControlCharacter = QStringLiteral("รหัสใหม่มีอักขระควบคุมที่ใช้ไม่ได้");
const QString OutsideCodePage =
    QStringLiteral("รหัสใหม่มีอักขระที่ใช้ไม่ได้ ใช้ได้เฉพาะอักษรไทย อักษรอังกฤษ ตัวเลข และเครื่องหมายทั่วไป");

const QByteArray Key = "5820364917";
const QByteArray Carried = "1\r\n2\r\n\r\nfour\r\n\xA1\r\n";

QByteArray AdminFileBytes(const QByteArray& plainPassword) {
    const Codec codec;
    const std::string k = Key.toStdString();
    return Key + "\r\n" + QByteArray::fromStdString(codec.Encode(plainPassword.toStdString(), k)) +
           "\r\n" + Carried + QByteArray::fromStdString(codec.Encode("EOF", k)) + "\r\n";
}

class PasswordPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string key = AccountKey.toStdString();
        ASSERT_TRUE(WinReg::CreateKey(key));
        ASSERT_TRUE(WinReg::SetStringValue(key, "Common", workspace.commonPath().toStdString()));
        WindowServices services = WindowServices::Default();
        services.programFolder = workspace.root();
        services.computerName = [] { return QStringLiteral("PC-01"); };
        window = std::make_unique<ACClnt01>(services);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->cmdTab[2]->setFocus();
        messages.clear();  // whatever start-up had to say about the missing database
    }

    QString adminFile() const { return workspace.path(QStringLiteral("Common/Adma.dat")); }
    QByteArray fileBytes() const { return workspace.readFile(QStringLiteral("Common/Adma.dat")); }

    void Type(int box, const QString& text) {
        window->txtip[box]->clear();
        if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 32; }) &&
            !text.contains(u'\t')) {
            // Control characters can't be typed, only pasted.
            QGuiApplication::clipboard()->setText(text);
            window->txtip[box]->setFocus();
            QTest::keyClick(window->txtip[box], Qt::Key_V, Qt::ControlModifier);
        } else if (text.contains(u'\t')) {
            window->txtip[box]->setText(text);  // a typed Tab would move the focus instead
        } else {
            // Key presses carrying the text, so that Thai letters are typed as well; a
            // character beyond 16 bits (an emoji) comes as its two halves in one key press.
            for (qsizetype i = 0; i < text.size(); ++i) {
                const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
                QTest::sendKeyEvent(QTest::Click, window->txtip[box], Qt::Key_unknown,
                                    text.mid(i, length), Qt::NoModifier);
                i += length - 1;
            }
        }
        ASSERT_EQ(window->txtip[box]->text(), text);
    }

    void ClickSave() { QTest::mouseClick(window->PicCtrl[2], Qt::LeftButton); }

    testing::TempWorkspace workspace;
    testing::MessageRecorder messages;
    std::unique_ptr<ACClnt01> window;
};

struct PageCase {
    const char* name;
    std::optional<QByteArray> before;  // none: no Adma.dat
    QString oldBox, newBox, confirmBox;
    // What follows the click.
    QString prompt;  // empty: no message
    int style;
    QString title;
    std::array<QString, 3> boxesAfter;  // txtip(2), txtip(3), txtip(4)
    int focusBox;                       // -1: not checked
    std::optional<QByteArray> after;    // none: the file as it was
};

void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.name;
}

class PasswordPageCaseTest : public PasswordPageTest,
                             public ::testing::WithParamInterface<PageCase> {};

TEST_P(PasswordPageCaseTest, ClickGivesMessageBoxesAndFile) {
    const PageCase& c = GetParam();
    if (c.before) {
        workspace.writeFile(QStringLiteral("Common/Adma.dat"), *c.before);
    }
    Type(2, c.oldBox);
    Type(3, c.newBox);
    Type(4, c.confirmBox);
    window->cmdTab[2]->setFocus();

    ClickSave();

    if (c.prompt.isEmpty()) {
        EXPECT_TRUE(messages.messages().empty());
    } else {
        ASSERT_EQ(messages.messages().size(), 1u);
        // A box about Adma.dat names it: "%1" stands for its full path.
        QString prompt = c.prompt;
        EXPECT_EQ(messages.messages()[0].prompt, prompt.replace(QStringLiteral("%1"), adminFile()));
        EXPECT_EQ(messages.messages()[0].style, c.style);
        EXPECT_EQ(messages.messages()[0].title, c.title);
    }
    for (int box = 2; box <= 4; ++box) {
        EXPECT_EQ(window->txtip[box]->text(), c.boxesAfter[std::size_t(box - 2)]) << "box " << box;
    }
    if (c.focusBox >= 0) {
        EXPECT_EQ(QApplication::focusWidget(), window->txtip[c.focusBox]);
    }
    if (c.before) {
        EXPECT_EQ(fileBytes(), c.after.value_or(*c.before));
    } else {
        EXPECT_FALSE(QFileInfo::exists(adminFile())) << "Adma.dat must never be created";
    }
}

const QByteArray Stored = AdminFileBytes("kavenda");

const QString Ok;  // no message
const QString Fifty3 = QStringLiteral("53  File not found: %1");
const QString Sixty2 = QStringLiteral("62  Input past end of file: %1");
const QString Five = QStringLiteral("5  Invalid procedure call or argument");
const QString ThaiNew = QStringLiteral("กข");
const QString ThaiTooHigh = QStringLiteral("ก๛");  // "๛" is 251: the key's 8 pushes it past 255
const std::nullopt_t Unchanged = std::nullopt;
const std::nullopt_t NoFile = std::nullopt;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordPageCaseTest,
    ::testing::Values(
        // Spaces around the new password go, in the box and in the file; tabs stay.
        PageCase{"SpacesTrimmed", Stored, "kavenda", "  pass word  ", "pass word",
                 Ok, 0, "", {"", "", ""}, -1, AdminFileBytes("pass word")},
        // Trimming keeps tabs, so the two boxes agree; a tab is a control character, though.
        PageCase{"TabIsAControlCharacter", Stored, "kavenda", " \ta\t ", "\ta\t",
                 ControlCharacter, 64, Title, {"kavenda", "", ""}, 3, Unchanged},
        PageCase{"ThaiInRange", Stored, "kavenda", ThaiNew, ThaiNew,
                 Ok, 0, "", {"", "", ""}, -1, AdminFileBytes(ToAnsi(ThaiNew))},
        // The refusals, with what they clear and where they put the focus.
        PageCase{"OnlySpaces", Stored, "kavenda", "   ", "other",
                 EnterNew, 64, Title, {"kavenda", "", "other"}, 3, Unchanged},
        PageCase{"CaseDiffers", Stored, "kavenda", "Secret", "secret",
                 NoMatch, 64, Title, {"kavenda", "", ""}, 3, Unchanged},
        // A pasted control character is refused before the file is touched (U+0003 would
        // encipher to a line break under the file's key).
        PageCase{"PastedControlCharacter", Stored, "kavenda", QStringLiteral("\u0003a"),
                 QStringLiteral("\u0003a"), ControlCharacter, 64, Title, {"kavenda", "", ""}, 3,
                 Unchanged},
        // Refused before the file is opened: without an Adma.dat, still no error box.
        PageCase{"EmptyConfirmation", NoFile, "kavenda", "abc", "",
                 NoMatch, 64, Title, {"kavenda", "", ""}, 3, Unchanged},
        // The old-password box is never trimmed.
        PageCase{"OldWithTrailingSpace", Stored, "kavenda ", " new", "new",
                 WrongOld, 64, Title, {"", "new", "new"}, 2, Unchanged},
        PageCase{"OldLetterCase", Stored, "Kavenda", "new", "new",
                 WrongOld, 64, Title, {"", "new", "new"}, 2, Unchanged},
        // Runtime errors: the boxes keep what they held, trimming included.
        PageCase{"MissingFile", NoFile, "kavenda", " new ", "new",
                 Fifty3, 48, ErrorTitle, {"kavenda", "new", "new"}, -1, Unchanged},
        PageCase{"ShortFile", QByteArray("1\r\n2\r\n3\r\n"), "kavenda", "new", "new",
                 Sixty2, 48, ErrorTitle, {"kavenda", "new", "new"}, -1, Unchanged},
        PageCase{"ThaiOutOfRange", Stored, "kavenda", ThaiTooHigh, ThaiTooHigh,
                 Five, 48, ErrorTitle, {"kavenda", ThaiTooHigh, ThaiTooHigh}, -1, Unchanged},
        // Characters Adma.dat's code page can't hold are refused before the file is touched,
        // as the page's other refusals are (an accent, an emoji, one among printable ones).
        PageCase{"AccentOutsideCodePage", Stored, "kavenda", QStringLiteral("café"),
                 QStringLiteral("café"), OutsideCodePage, 64, Title, {"kavenda", "", ""}, 3,
                 Unchanged},
        PageCase{"EmojiOutsideCodePage", NoFile, "kavenda", QStringLiteral("pass😀"),
                 QStringLiteral("pass😀"), OutsideCodePage, 64, Title, {"kavenda", "", ""}, 3,
                 Unchanged},
        PageCase{"ThaiWithCyrillic", Stored, "kavenda", QStringLiteral("กขЖ"),
                 QStringLiteral("กขЖ"), OutsideCodePage, 64, Title, {"kavenda", "", ""}, 3,
                 Unchanged}),
    [](const auto& param_info) { return std::string(param_info.param.name); });
// clang-format on

TEST_F(PasswordPageTest, SecondChangeNeedsTheNewPassword) {
    workspace.writeFile(QStringLiteral("Common/Adma.dat"), Stored);
    Type(2, "kavenda");
    Type(3, "second");
    Type(4, "second");
    ClickSave();
    ASSERT_TRUE(messages.messages().empty());
    EXPECT_EQ(fileBytes(), AdminFileBytes("second"));

    Type(2, "kavenda");
    Type(3, "third");
    Type(4, "third");
    ClickSave();
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].prompt, WrongOld);
    EXPECT_EQ(fileBytes(), AdminFileBytes("second"));

    // The file is read afresh on every click: a change made meanwhile by another program
    // is what the next click checks against.
    messages.clear();
    workspace.writeFile(QStringLiteral("Common/Adma.dat"), AdminFileBytes("outside"));
    Type(2, "outside");
    ClickSave();
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(fileBytes(), AdminFileBytes("third"));
}

TEST_F(PasswordPageTest, ReadOnlyFileGivesTheErrorBoxAndChangesNothing) {
    const QString file = workspace.writeFile(QStringLiteral("Common/Adma.dat"), Stored);
    testing::SetMode(file, 0444);
    Type(2, "kavenda");
    Type(3, "new");
    Type(4, "new");
    ClickSave();
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].prompt, QStringLiteral("70  Permission denied: ") + file);
    EXPECT_EQ(messages.messages()[0].style, 48);
    EXPECT_EQ(messages.messages()[0].title, ErrorTitle);
    EXPECT_EQ(fileBytes(), Stored);
    EXPECT_EQ(window->txtip[2]->text(), QStringLiteral("kavenda"));
}

// An Adma.dat that is no plain file: a named pipe would hold the window until some program
// writes into it, a device would be read without end. Each gives the error box at once and
// leaves the boxes and the file alone.
TEST_F(PasswordPageTest, AnAdminFileThatIsNoPlainFileGivesTheErrorBox) {
    struct Case {
        const char* what;
        std::function<void(const QString& file)> make;
    };
    const Case cases[] = {
        {"link to an empty device",
         [](const QString& file) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), file)); }},
        {"named pipe", [](const QString& file) { testing::MakePipe(file); }},
        {"link to a device that never ends",
         [](const QString& file) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), file)); }},
    };
    ASSERT_TRUE(QDir().mkpath(workspace.commonPath()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(adminFile());
        c.make(adminFile());
        messages.clear();
        Type(2, "kavenda");
        Type(3, "new");
        Type(4, "new");

        testing::PipeRelease release(adminFile());
        ClickSave();
        EXPECT_FALSE(release.released()) << "the click waited on the pipe";
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages()[0].prompt,
                  QStringLiteral("75  Path/File access error: ") + adminFile());
        EXPECT_EQ(messages.messages()[0].title, ErrorTitle);
        EXPECT_EQ(window->txtip[3]->text(), QStringLiteral("new"));
        const QFileInfo info(adminFile());
        EXPECT_TRUE(info.isSymLink() || !info.isFile()) << "replaced by a plain file";
    }
}

TEST_F(PasswordPageTest, DemoFileAcceptsTheDemoPassword) {
    QFile demo(QStringLiteral(TARNBECK_SOURCE_DIR "/scripts/demo/Adma.dat"));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    workspace.writeFile(QStringLiteral("Common/Adma.dat"), demo.readAll());
    demo.seek(0);
    Type(2, "kavenda");
    Type(3, "kavenda2");
    Type(4, "kavenda2");
    ClickSave();
    EXPECT_TRUE(messages.messages().empty());
    QList<QByteArray> lines = demo.readAll().split('\n');
    ASSERT_EQ(lines.size(), 9);  // eight lines and the empty rest after the last
    const Codec codec;
    lines[1] =
        QByteArray::fromStdString(codec.Encode("kavenda2", lines[0].chopped(1).toStdString())) +
        '\r';
    EXPECT_EQ(fileBytes(), lines.join('\n'));
}

}  // namespace
}  // namespace tarnbeck
