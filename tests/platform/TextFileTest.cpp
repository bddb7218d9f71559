/*
 * Tests reading and replacing line-based text files. ReadTextLines returns the requested number of
 * lines as raw bytes, split at any line end, and fails with an error number when the file runs
 * short. ReplaceTextFile writes lines with CRLF ends; it refuses lines that hold a break before
 * writing anything, keeps the file's mode and any symbolic link, and leaves no extra file in the
 * folder. Each test uses its own TempWorkspace, and ErrorOf runs a call and gives its error's
 * number.
 */
#include "platform/TextFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/RuntimeError.h"
#include "tests/fixtures/ErrorOf.h"
#include "tests/fixtures/FileChecks.h"
#include "tests/fixtures/TempWorkspace.h"

namespace tarnbeck {
namespace {

using testing::ErrorOf;
using testing::FilesIn;
using testing::ModeOf;
using testing::SetMode;
using testing::TempWorkspace;

// count is how many lines to ask for; expected holds them without their line ends.
struct ReadCase {
    const char* name;
    QByteArray content;
    int count;
    std::vector<QByteArray> expected;
};

// Lets GoogleTest print a case by its name instead of its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadTextLinesTest : public ::testing::TestWithParam<ReadCase> {};

// A line ends at CRLF, a lone CR or a lone LF. So LF followed by CR is two ends, and CR followed
// by CRLF leaves an empty line between. Bytes such as tab and NUL come back unchanged.
TEST_P(ReadTextLinesTest, SplitsAtEveryLineEnd) {
    const ReadCase& c = GetParam();
    TempWorkspace ws;
    const QString file = ws.writeFile(QStringLiteral("lines.txt"), c.content);
    EXPECT_EQ(ReadTextLines(file, c.count), c.expected);
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTextLinesTest,
    ::testing::Values(ReadCase{"MixedEnds", "a\r\nb\rc\nd", 4, {"a", "b", "c", "d"}},
                      ReadCase{"EmptyLines", "\r\n\r\n", 2, {"", ""}},
                      ReadCase{"LfThenCrIsTwoEnds", "a\n\rb", 3, {"a", "", "b"}},
                      ReadCase{"CrThenCrLf", "a\r\r\nb", 3, {"a", "", "b"}},
                      ReadCase{"LastLineWithoutEnd", "a\r\nlast", 2, {"a", "last"}},
                      ReadCase{"StopsAfterCount", "1\r\n2\r\n3\r\n4\r\n", 2, {"1", "2"}},
                      ReadCase{"BytesAsTheyAre",
                               QByteArray("\xA1\xD2\t \x00z\r\n", 7),
                               1,
                               {QByteArray("\xA1\xD2\t \x00z", 6)}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A file that ends before count lines gives InputPastEnd even when its last line has no line end.
// A folder given as the file gives PathFileAccess, not FileNotFound.
TEST(TextFileTest, ReadFailuresCarryTheirNumbers) {
    TempWorkspace ws;
    struct Case {
        const char* name;
        QString path;
        int count;
        int number;
    } cases[] = {
        {"missing file", ws.path(QStringLiteral("none.txt")), 1, err::FileNotFound},
        {"missing folder", ws.path(QStringLiteral("nowhere/none.txt")), 1, err::PathNotFound},
        {"a folder", ws.commonPath(), 1, err::PathFileAccess},
        {"empty file", ws.writeFile(QStringLiteral("empty.txt"), ""), 1, err::InputPastEnd},
        {"one line short", ws.writeFile(QStringLiteral("short.txt"), "a\r\nb\r\n"), 3,
         err::InputPastEnd},
        {"short, no last end", ws.writeFile(QStringLiteral("short2.txt"), "a\r\nb"), 3,
         err::InputPastEnd},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf([&] { ReadTextLines(c.path, c.count); }).number(), c.number) << c.name;
    }
}

// The old file had four LF lines. Afterwards it holds exactly the three given lines with CRLF, and
// the empty third line is a bare CRLF. FilesIn shows nothing else left beside it.
TEST(TextFileTest, ReplaceWritesCrLfLinesAndKeepsTheMode) {
    TempWorkspace ws;
    const QString file = ws.writeFile(QStringLiteral("Common/data.txt"),
                                      "old line one\nold line two\nold three\nold four\n");
    SetMode(file, 0640);
    ReplaceTextFile(file, {"key", QByteArray("\xA1\xB2", 2), ""});
    EXPECT_EQ(ws.readFile(QStringLiteral("Common/data.txt")),
              QByteArray("key\r\n\xA1\xB2\r\n\r\n"));
    EXPECT_EQ(ModeOf(file), 0640u);
    EXPECT_EQ(FilesIn(ws.commonPath()), QStringList{QStringLiteral("data.txt")});
    EXPECT_EQ(ReadTextLines(file, 3), (std::vector<QByteArray>{"key", "\xA1\xB2", ""}));
}

// A line holding a line break would read back as two lines: the whole write is refused.
TEST(TextFileTest, ALineBreakInsideALineIsRefusedBeforeAnythingIsWritten) {
    TempWorkspace ws;
    const QByteArray before = "one\r\ntwo\r\n";
    const QString file = ws.writeFile(QStringLiteral("Common/data.txt"), before);
    // Covers a CR, an LF, and a line that is only a CR; the file and the folder listing are
    // checked after each attempt.
    for (const QByteArray& bad : {QByteArray("a\rb"), QByteArray("a\nb"), QByteArray("\r")}) {
        EXPECT_EQ(ErrorOf([&] {
                      ReplaceTextFile(file, {"first", bad, "last"});
                  }).number(),
                  err::InvalidArgument);
        EXPECT_EQ(ws.readFile(QStringLiteral("Common/data.txt")), before);
        EXPECT_EQ(FilesIn(ws.commonPath()), QStringList{QStringLiteral("data.txt")});
    }
}

// QFile::link makes a symbolic link. Afterwards the link itself must still be a link, and the new
// text must be in the file it points to.
TEST(TextFileTest, ReplaceThroughALinkKeepsTheLink) {
    TempWorkspace ws;
    const QString real = ws.writeFile(QStringLiteral("real.txt"), "before\r\n");
    const QString link = ws.path(QStringLiteral("Common/link.txt"));
    ASSERT_TRUE(QFile::link(real, link));
    ReplaceTextFile(link, {"after"});
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ws.readFile(QStringLiteral("real.txt")), QByteArray("after\r\n"));
}

// Read-only by its mode bits is refused even for the superuser, who could write anyway,
// and neither the file nor its folder changes.
TEST(TextFileTest, ReadOnlyFileOrFolderIsRefusedAndLeftAlone) {
    // A read-only file gives PermissionDenied while a read-only folder gives PathFileAccess; mode
    // 0000 is refused like 0444.
    struct Case {
        const char* name;
        mode_t fileMode;
        mode_t folderMode;
        int number;
    } cases[] = {
        {"read-only file", 0444, 0755, err::PermissionDenied},
        {"file without any bits", 0000, 0755, err::PermissionDenied},
        {"read-only folder", 0644, 0555, err::PathFileAccess},
    };
    for (const Case& c : cases) {
        TempWorkspace ws;
        const QByteArray before = "line 1\r\nline 2\r\n";
        const QString file = ws.writeFile(QStringLiteral("Common/data.txt"), before);
        SetMode(file, c.fileMode);
        SetMode(ws.commonPath(), c.folderMode);
        EXPECT_EQ(ErrorOf([&] { ReplaceTextFile(file, {"new"}); }).number(), c.number) << c.name;
        // The folder is made writable again before the checks, so its listing can be read and the
        // workspace can be removed.
        SetMode(ws.commonPath(), 0755);
        EXPECT_EQ(ws.readFile(QStringLiteral("Common/data.txt")), before) << c.name;
        EXPECT_EQ(ModeOf(file), c.fileMode) << c.name;
        EXPECT_EQ(FilesIn(ws.commonPath()), QStringList{QStringLiteral("data.txt")}) << c.name;
    }
}

// The missing folder must not be created along the way.
TEST(TextFileTest, ReplaceInMissingFolderIsPathNotFound) {
    TempWorkspace ws;
    const QString file = ws.path(QStringLiteral("nowhere/data.txt"));
    EXPECT_EQ(ErrorOf([&] { ReplaceTextFile(file, {"x"}); }).number(), err::PathNotFound);
    EXPECT_FALSE(QFileInfo::exists(ws.path(QStringLiteral("nowhere"))));
}

}  // namespace
}  // namespace tarnbeck
