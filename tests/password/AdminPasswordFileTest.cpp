/*
 * Drives the admin password file through Read, PasswordMatches and Rewrite in that order, and
 * checks the exact bytes left on disk. AdminFileBytes builds files of eight CRLF lines with the
 * Codec: the key, the enciphered password, five lines carried through untouched, and an enciphered
 * end marker. A table of cases covers successful changes, refused old passwords, malformed files
 * and new passwords that can't be stored. In each failing case nothing may be written. Further
 * tests cover repeated changes, the lines kept in memory, read-only files and folders, and the
 * shipped demo file.
 */
#include "password/AdminPasswordFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <optional>

#include "password/Codec.h"
#include "platform/AnsiText.h"
#include "platform/RuntimeError.h"
#include "tests/fixtures/FileChecks.h"
#include "tests/fixtures/TempWorkspace.h"

namespace tarnbeck {
namespace {

using testing::TempWorkspace;

// Lines three to seven of the file, each ending in CRLF. They include an empty line, a tab and
// non-ASCII bytes, so a rewrite must carry them through byte for byte.
const QByteArray CarriedLines = "setting 3\r\n\xA1\xD2 4\r\n\r\n6\t\r\nsix/seven\r\n";

// Adma.dat bytes as the site's programs write them.
QByteArray AdminFileBytes(const QByteArray& key, const QByteArray& plainPassword,
                          const QByteArray& tail = "") {
    // The key line is written as given and also keys both enciphered lines, so files with a bad
    // key can't be built here; the cases write those out literally.
    const Codec codec;
    const std::string k = key.toStdString();
    return key + "\r\n" + QByteArray::fromStdString(codec.Encode(plainPassword.toStdString(), k)) +
           "\r\n" + CarriedLines + QByteArray::fromStdString(codec.Encode("EOF", k)) + "\r\n" +
           tail;
}

// Reads, checks and rewrites the way the Admin-password page does. Gives the error number
// (0 when the change went through, -1 when the old password was refused).
int Change(const QString& path, const QString& oldPassword, const QString& newPassword) {
    const Codec codec;
    try {
        // Reading comes first, so a missing or short file fails with its error number before any
        // comparison is made.
        admin_file::Lines lines = admin_file::Read(path);
        // A refused old password returns before Rewrite is called, which is what leaves the file
        // unchanged in every -1 case.
        if (!admin_file::PasswordMatches(codec, lines, oldPassword)) {
            return -1;
        }
        admin_file::Rewrite(codec, path, lines, newPassword);
        return 0;
    } catch (const RuntimeError& error) {
        return error.number();
    }
}

struct ChangeCase {
    const char* name;
    QByteArray before;  // empty: no file at all
    QString oldPassword;
    QString newPassword;
    int result;                          // as Change() gives it
    std::optional<QByteArray> expected;  // file afterwards; none: unchanged
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class AdminPasswordChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(AdminPasswordChangeTest, LeavesTheExpectedBytes) {
    const ChangeCase& c = GetParam();
    TempWorkspace ws;
    const QString file = ws.path(QStringLiteral("Common/Adma.dat"));
    // An empty before writes no file at all, which is how MissingFile gets err::FileNotFound.
    if (!c.before.isEmpty()) {
        ws.writeFile(QStringLiteral("Common/Adma.dat"), c.before);
    }
    EXPECT_EQ(Change(file, c.oldPassword, c.newPassword), c.result);
    if (c.before.isEmpty()) {
        EXPECT_FALSE(QFileInfo::exists(file)) << "the file must never be created";
    } else {
        // A case without expected bytes must leave the file exactly as it was written, so nullopt
        // falls back to before.
        EXPECT_EQ(ws.readFile(QStringLiteral("Common/Adma.dat")), c.expected.value_or(c.before));
    }
}

// Thai typed as Unicode; the cases compare the file against its ToAnsi bytes, the form in which it
// is stored.
const QString Thai = QStringLiteral("รหัส");
const std::nullopt_t Unchanged = std::nullopt;

// Each character shifts by 5 x digit - 15, with the key reused from its first digit. In
// ThaiOutOfRange, key 9 adds 30, so 228 + 30 = 258, which is past 255. SixLines gives
// InputPastEnd, while EmptyKey and LetterInKey, with seven lines, reach the key and give
// TypeMismatch. LinesAfterSevenDropped and LinuxLineEnds show that the rewrite is always eight
// CRLF lines. LetterCase, OldWithTrailingSpace and EmptyOldAgainstStored show that the comparison
// is exact.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdminPasswordChangeTest,
    ::testing::Values(
        // "abc" under key 123 is "W]c", "EOF" is ";JF".
        ChangeCase{"WrittenBytes", AdminFileBytes("123", "old"), "old", "abc", 0,
                   "123\r\nW]c\r\n" + CarriedLines + ";JF\r\n"},
        ChangeCase{"LongKey", AdminFileBytes("5820364917", "kavenda"), "kavenda", "n3w pass!", 0,
                   AdminFileBytes("5820364917", "n3w pass!")},
        ChangeCase{"ThaiPassword", AdminFileBytes("1", "x"), "x", Thai, 0,
                   AdminFileBytes("1", ToAnsi(Thai))},
        ChangeCase{"ThaiOldPassword", AdminFileBytes("2", ToAnsi(Thai)), Thai, "new", 0,
                   AdminFileBytes("2", "new")},
        ChangeCase{"EmptyStoredPassword", AdminFileBytes("47", ""), "", "set", 0,
                   AdminFileBytes("47", "set")},
        ChangeCase{"LinesAfterSevenDropped", AdminFileBytes("9", "a", "stray\r\nmore\r\n"), "a",
                   "b", 0, AdminFileBytes("9", "b")},
        ChangeCase{"LinuxLineEnds",
                   AdminFileBytes("31", "pw").replace(QByteArrayLiteral("\r\n"), "\n"), "pw", "pw2",
                   0, AdminFileBytes("31", "pw2")},
        ChangeCase{"LetterCase", AdminFileBytes("31", "Secret"), "secret", "x", -1, Unchanged},
        ChangeCase{"OldWithTrailingSpace", AdminFileBytes("31", "secret"), "secret ", "x", -1,
                   Unchanged},
        ChangeCase{"EmptyOldAgainstStored", AdminFileBytes("31", "secret"), "", "x", -1, Unchanged},
        ChangeCase{"MissingFile", "", "a", "b", err::FileNotFound, Unchanged},
        ChangeCase{"SixLines", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n", "a", "b", err::InputPastEnd,
                   Unchanged},
        ChangeCase{"EmptyKey", "\r\nXY\r\n" + CarriedLines, "ab", "b", err::TypeMismatch,
                   Unchanged},
        ChangeCase{"LetterInKey", "3a\r\nXY\r\n" + CarriedLines, "ab", "b", err::TypeMismatch,
                   Unchanged},
        // Digit 3 leaves "ab" as it is; the bad digit is reached only by the longer new password.
        ChangeCase{"BadDigitOnlyForNewPassword", "33x\r\nab\r\n" + CarriedLines + "-\r\n", "ab",
                   "abcd", err::TypeMismatch, Unchanged},
        // "ไ" is 228 in the code page; digit 9 pushes it past 255.
        ChangeCase{"ThaiOutOfRange", AdminFileBytes("9", "a"), "a", QStringLiteral("aไ"),
                   err::InvalidArgument, Unchanged},
        // Characters without a byte in the code page would be stored as "?": a typed one
        // never matches a stored "?", and a new password holding one is refused.
        ChangeCase{"OldOutsideCodePage", AdminFileBytes("31", "a?b"), QStringLiteral("a中b"), "x",
                   -1, Unchanged},
        ChangeCase{"NewOutsideCodePage", AdminFileBytes("31", "a"), "a", QStringLiteral("pé"),
                   err::InvalidArgument, Unchanged},
        // U+0003 under key digit 5 enciphers to CR: written as it is, it would split line 2
        // and let an empty old password match afterwards. Refused, nothing written.
        ChangeCase{"ControlCharacterEnciphersToCr", AdminFileBytes("5", "a"), "a",
                   QStringLiteral("\u0003a"), err::InvalidArgument, Unchanged},
        ChangeCase{"QuestionMarkItself", AdminFileBytes("31", "a?b"), "a?b", "x", 0,
                   AdminFileBytes("31", "x")}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The former password is refused after the first change, and the refusal writes nothing. A change
// with the current password then gives the same bytes as a file built fresh with the final
// password.
TEST(AdminPasswordFileTest, SecondChangeWithTheFormerPasswordIsRefused) {
    TempWorkspace ws;
    const QString file =
        ws.writeFile(QStringLiteral("Common/Adma.dat"), AdminFileBytes("8675309", "first"));
    ASSERT_EQ(Change(file, "first", "second"), 0);
    const QByteArray afterFirst = ws.readFile(QStringLiteral("Common/Adma.dat"));
    EXPECT_EQ(Change(file, "first", "third"), -1);
    EXPECT_EQ(ws.readFile(QStringLiteral("Common/Adma.dat")), afterFirst);
    EXPECT_EQ(Change(file, "second", "third"), 0);
    EXPECT_EQ(ws.readFile(QStringLiteral("Common/Adma.dat")), AdminFileBytes("8675309", "third"));
}

// Rewrite also updates the caller's lines, putting the new enciphered password at index 1. The
// vector therefore stays equal to a fresh Read and can be checked again without rereading.
TEST(AdminPasswordFileTest, RewriteKeepsLinesInMemoryInStep) {
    TempWorkspace ws;
    const QString file =
        ws.writeFile(QStringLiteral("Common/Adma.dat"), AdminFileBytes("123", "old"));
    const Codec codec;
    admin_file::Lines lines = admin_file::Read(file);
    EXPECT_EQ(lines[0], "123");
    // Index 6 is the last carried line; index 7 holds the enciphered end marker.
    EXPECT_EQ(lines[6], "six/seven");
    admin_file::Rewrite(codec, file, lines, "abc");
    EXPECT_EQ(lines[1], "W]c");
    EXPECT_EQ(admin_file::Read(file), lines);
}

// A read-only file and a read-only folder fail with different numbers, and in both the file keeps
// its bytes.
TEST(AdminPasswordFileTest, ReadOnlyFileOrFolderChangesNothing) {
    struct Case {
        const char* name;
        mode_t fileMode;
        mode_t folderMode;
        int number;
    } cases[] = {
        {"read-only file", 0444, 0755, err::PermissionDenied},
        {"read-only folder", 0644, 0555, err::PathFileAccess},
    };
    for (const Case& c : cases) {
        TempWorkspace ws;
        const QByteArray before = AdminFileBytes("246", "pw");
        const QString file = ws.writeFile(QStringLiteral("Common/Adma.dat"), before);
        testing::SetMode(file, c.fileMode);
        testing::SetMode(ws.commonPath(), c.folderMode);
        EXPECT_EQ(Change(file, "pw", "new"), c.number) << c.name;
        // The folder gets its write bit back before the next case; a 0555 folder refuses the
        // removal of its entries.
        testing::SetMode(ws.commonPath(), 0755);
        EXPECT_EQ(ws.readFile(QStringLiteral("Common/Adma.dat")), before) << c.name;
    }
}

// The demo file must exist, hold eight CRLF lines and accept the demo password. It must also end
// with a marker that deciphers to EOF under its own key. Its path is fixed at build time from
// TARNBECK_SOURCE_DIR.
TEST(AdminPasswordFileTest, DemoFileHoldsTheDemoPassword) {
    // The demo Common folder that ./run sets up.
    const QString demo = QStringLiteral(TARNBECK_SOURCE_DIR "/scripts/demo/Adma.dat");
    // A file that can't be opened yields empty bytes, which the ASSERT below reports together with
    // the path.
    const QByteArray bytes = [&] {
        QFile f(demo);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(bytes.isEmpty()) << demo.toStdString();
    EXPECT_EQ(bytes.count("\r\n"), 8);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    const admin_file::Lines lines = admin_file::Read(demo);
    const Codec codec;
    EXPECT_TRUE(admin_file::PasswordMatches(codec, lines, QStringLiteral("kavenda")));
    // Splitting on LF leaves each line's CR, which chopped(1) drops; index 7 is the eighth line,
    // the marker.
    const QByteArray marker = bytes.split('\n').at(7).chopped(1);
    EXPECT_EQ(codec.Decode(marker.toStdString(), lines[0].toStdString()), "EOF");
}

}  // namespace
}  // namespace tarnbeck
