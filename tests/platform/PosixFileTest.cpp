/*
 * Tests posix::ReplaceFile, which writes bytes to a temporary file and renames it over the target,
 * once for each way of naming the temporary (Unique, Fixed, Locked), and then tests FolderOf and
 * FollowLink. Each case uses a fresh TempWorkspace, checks the target's bytes and mode, and lists
 * the Common folder to show that no temporary is left behind. The failure cases check the returned
 * errno and that the target is untouched. For the lock case, the test holds the temporary by hand
 * with flock while a Locked writer on a second thread waits for the rename.
 */
#include "platform/PosixFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "tests/fixtures/FileChecks.h"
#include "tests/fixtures/TempWorkspace.h"

namespace tarnbeck {
namespace {

using testing::FilesIn;
using testing::ModeOf;
using testing::TempWorkspace;

// QFile::encodeName gives the local 8-bit encoding of the name, so the posix calls reach the same
// file that Qt wrote.
std::string Native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The name becomes the test's suffix through the instantiation's name generator, and PrintTo uses
// it too.
struct TempCase {
    const char* name;
    posix::TempName temp;
};

// gtest calls this to print a parameter in failure messages, so the name is shown and not raw
// bytes.
void PrintTo(const TempCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplaceFileTest : public ::testing::TestWithParam<TempCase> {
  protected:
    // Combines the mode a case asks for with the temp kind of the current parameter, so each test
    // body runs unchanged for Unique, Fixed and Locked.
    posix::Replacement With(mode_t mode) const {
        posix::Replacement how;
        how.mode = mode;
        how.temp = GetParam().temp;
        return how;
    }
};

TEST_P(ReplaceFileTest, WritesTheBytesWithTheModeAndLeavesNothingElse) {
    // The cases start with no file, with an old file longer than the new bytes (no tail of it may
    // remain), and with setuid and setgid bits that must come out exactly as given.
    struct Case {
        const char* name;
        const char* before;  // nullptr: no file yet
        mode_t mode;
    } cases[] = {
        {"new file", nullptr, 0600},
        {"replaced file", "old contents that are longer", 0640},
        {"set-id bits", "old", 06750},
    };
    for (const Case& c : cases) {
        // The workspace is fresh for each case, so FilesIn sees only this case's files.
        TempWorkspace ws;
        const QString file = ws.path(QStringLiteral("Common/data.bin"));
        if (c.before != nullptr) {
            ws.writeFile(QStringLiteral("Common/data.bin"), c.before);
        }
        // The explicit length of 11 keeps the embedded NUL and the CR LF; the C string alone would
        // end after "new".
        const std::string bytes("new\0bytes\r\n", 11);
        EXPECT_EQ(posix::ReplaceFile(Native(file), bytes, With(c.mode)), 0) << c.name;
        EXPECT_EQ(ws.readFile(QStringLiteral("Common/data.bin")).toStdString(), bytes) << c.name;
        EXPECT_EQ(ModeOf(file), c.mode) << c.name;
        // Only data.bin remains, so the temporary was renamed into place and no other file was
        // left.
        EXPECT_EQ(FilesIn(ws.commonPath()), QStringList{QStringLiteral("data.bin")}) << c.name;
    }
}

// A failed step reports its errno, leaves the target as it was and removes the temporary.
TEST_P(ReplaceFileTest, FailureLeavesTheTargetAndNoTemporaryFile) {
    TempWorkspace ws;
    // A folder that isn't empty can't be renamed over.
    ws.writeFile(QStringLiteral("Common/data.bin/inner.txt"), "kept");
    // The target is a folder holding inner.txt; renaming over it fails with EISDIR and the folder
    // stays as it was.
    const std::string target = Native(ws.path(QStringLiteral("Common/data.bin")));
    EXPECT_EQ(posix::ReplaceFile(target, "new", With(0600)), EISDIR);
    EXPECT_EQ(ws.readFile(QStringLiteral("Common/data.bin/inner.txt")), QByteArray("kept"));
    EXPECT_EQ(FilesIn(ws.commonPath()), QStringList{QStringLiteral("data.bin")});

    // The parent folder is missing; ReplaceFile must return ENOENT and must not create the folder.
    const std::string nowhere = Native(ws.path(QStringLiteral("nowhere/data.bin")));
    EXPECT_EQ(posix::ReplaceFile(nowhere, "new", With(0600)), ENOENT);
    EXPECT_FALSE(QDir(ws.path(QStringLiteral("nowhere"))).exists());
}

// The generator uses each parameter's name as the suffix, e.g.
// Temps/ReplaceFileTest.FailureLeavesTheTargetAndNoTemporaryFile/Fixed.
INSTANTIATE_TEST_SUITE_P(Temps, ReplaceFileTest,
                         ::testing::Values(TempCase{"Unique", posix::TempName::Unique},
                                           TempCase{"Fixed", posix::TempName::Fixed},
                                           TempCase{"Locked", posix::TempName::Locked}),
                         [](const auto& param) { return std::string(param.param.name); });

// What lies at "<target>.tmp" when no writer holds it is from one that died: it is taken
// over, and afterwards no temporary file is left, whatever mode the leftover had.
TEST(PosixFileTest, TemporaryLeftByADeadWriterIsTakenOverAndGone) {
    // Only the Fixed and Locked kinds are looped here, each in its own workspace with a leftover
    // at "data.bin.tmp".
    for (const posix::TempName kind : {posix::TempName::Fixed, posix::TempName::Locked}) {
        TempWorkspace ws;
        ws.writeFile(QStringLiteral("Common/data.bin"), "old");
        const QString leftover = ws.writeFile(QStringLiteral("Common/data.bin.tmp"),
                                              "half written by a writer that died");
        // The leftover is given 0644 and the writer asks for 0600, so the later mode check shows
        // the leftover's mode is not carried into the target.
        ASSERT_EQ(::chmod(QFile::encodeName(leftover).constData(), 0644), 0);
        posix::Replacement how;
        how.temp = kind;
        how.mode = 0600;
        const std::string target = Native(ws.path(QStringLiteral("Common/data.bin")));
        EXPECT_EQ(posix::ReplaceFile(target, "new", how), 0);
        EXPECT_EQ(ws.readFile(QStringLiteral("Common/data.bin")), QByteArray("new"));
        EXPECT_EQ(ModeOf(QString::fromStdString(target)), 0600u);
        EXPECT_EQ(FilesIn(ws.commonPath()), QStringList{QStringLiteral("data.bin")});
    }
}

// Two writers without a lock of their own: the second waits for the first's temporary
// file, and once the first has renamed it into place, makes its own; each write lands whole.
TEST(PosixFileTest, ALockedTemporaryMakesASecondWriterWait) {
    TempWorkspace ws;
    ws.writeFile(QStringLiteral("Common/data.bin"), "old");
    const std::string target = Native(ws.path(QStringLiteral("Common/data.bin")));
    const std::string temp = target + ".tmp";
    // The first writer, by hand: its temporary file, locked and half written.
    posix::Fd first(::open(temp.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_GE(first.get(), 0);
    // The exclusive flock belongs to this open file; the second writer's own open of the path
    // cannot take the lock until it is released.
    ASSERT_EQ(::flock(first.get(), LOCK_EX), 0);
    ASSERT_TRUE(posix::WriteAll(first.get(), "first"));

    // The sentinel -1 marks "not returned yet": ReplaceFile returns 0 or a positive errno, so the
    // two cannot be confused.
    std::atomic<int> result{-1};
    std::thread second([&] {
        posix::Replacement how;
        how.temp = posix::TempName::Locked;
        result = posix::ReplaceFile(target, "second", how);
    });
    // The 100 ms pause gives the thread time to reach the lock; a result still at -1 after it
    // shows that the writer is waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(result.load(), -1) << "the second writer must wait for the first";
    EXPECT_EQ(ws.readFile(QStringLiteral("Common/data.bin.tmp")), QByteArray("first"));

    // The first writer finishes as a real writer would: it renames its temporary over the target,
    // and only then does closing the fd release the lock.
    ASSERT_EQ(::rename(temp.c_str(), target.c_str()), 0);
    first.close();
    second.join();
    EXPECT_EQ(result.load(), 0);
    // The second write lands after the first's rename, so its bytes are the final contents.
    EXPECT_EQ(ws.readFile(QStringLiteral("Common/data.bin")), QByteArray("second"));
    EXPECT_EQ(FilesIn(ws.commonPath()), QStringList{QStringLiteral("data.bin")});
}

TEST(PosixFileTest, FolderOfAPath) {
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {
        {"name", "."}, {"/name", "/"}, {"/a/b/name", "/a/b"}, {"a/name", "a"}, {"a//name", "a/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(posix::FolderOf(c.path), c.folder) << c.path;
    }
}

TEST(PosixFileTest, FollowLinkLeadsToTheLastFileOfAChain) {
    TempWorkspace ws;
    const std::string real = Native(ws.writeFile(QStringLiteral("real.txt"), "x"));
    const std::string first = Native(ws.path(QStringLiteral("first")));
    const std::string second = Native(ws.path(QStringLiteral("second")));
    const std::string dangling = Native(ws.path(QStringLiteral("dangling")));
    ASSERT_EQ(::symlink(real.c_str(), second.c_str()), 0);
    // The relative target "second" resolves against the link's own folder, not the working
    // directory.
    ASSERT_EQ(::symlink("second", first.c_str()), 0);  // relative to the link's folder
    ASSERT_EQ(::symlink("missing.txt", dangling.c_str()), 0);
    const std::string missing = Native(ws.path(QStringLiteral("missing.txt")));
    const std::string loop = Native(ws.path(QStringLiteral("loop")));
    // This link names itself, so following it never reaches a file; FollowLink gives "" for it.
    ASSERT_EQ(::symlink("loop", loop.c_str()), 0);
    struct Case {
        std::string path;
        std::string expected;
    } cases[] = {
        {first, real},
        {second, real},
        {real, real},
        // A link that leads nowhere yet still leads to the file a writer must make.
        {dangling, Native(ws.root()) + "/missing.txt"},
        {missing, missing},
        {loop, ""},
    };
    // A chain ends at the real file, and a plain or missing path gives itself. A dangling link
    // gives the path it names, joined to the link's folder.
    for (const Case& c : cases) {
        EXPECT_EQ(posix::FollowLink(c.path), c.expected) << c.path;
    }
}

}  // namespace
}  // namespace tarnbeck
