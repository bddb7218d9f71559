#include "PosixFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <string>

#include "TempWorkspace.h"

namespace tarnbeck {
namespace {

using testing::TempWorkspace;

std::string Native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

struct TempCase {
    const char* name;
    posix::TempName temp;
};

void PrintTo(const TempCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplaceFileTest : public ::testing::TestWithParam<TempCase> {
  protected:
    posix::Replacement With(mode_t mode) const {
        posix::Replacement how;
        how.mode = mode;
        how.temp = GetParam().temp;
        return how;
    }
};

TEST_P(ReplaceFileTest, WritesTheBytesWithTheModeAndLeavesNothingElse) {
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
        TempWorkspace ws;
        const QString file = ws.path(QStringLiteral("Common/data.bin"));
        if (c.before != nullptr) {
            ws.writeFile(QStringLiteral("Common/data.bin"), c.before);
        }
        const std::string bytes("new\0bytes\r\n", 11);
        EXPECT_EQ(posix::ReplaceFile(Native(file), bytes, With(c.mode)), 0) << c.name;
        EXPECT_EQ(ws.readFile(QStringLiteral("Common/data.bin")).toStdString(), bytes) << c.name;
        EXPECT_EQ(ModeOf(Native(file)), c.mode) << c.name;
        EXPECT_EQ(FilesIn(ws.commonPath()), QStringList{QStringLiteral("data.bin")}) << c.name;
    }
}

// A failed step reports its errno, leaves the target as it was and removes the temporary.
TEST_P(ReplaceFileTest, FailureLeavesTheTargetAndNoTemporaryFile) {
    TempWorkspace ws;
    // A folder that isn't empty can't be renamed over.
    ws.writeFile(QStringLiteral("Common/data.bin/inner.txt"), "kept");
    const std::string target = Native(ws.path(QStringLiteral("Common/data.bin")));
    EXPECT_EQ(posix::ReplaceFile(target, "new", With(0600)), EISDIR);
    EXPECT_EQ(ws.readFile(QStringLiteral("Common/data.bin/inner.txt")), QByteArray("kept"));
    EXPECT_EQ(FilesIn(ws.commonPath()), QStringList{QStringLiteral("data.bin")});

    const std::string nowhere = Native(ws.path(QStringLiteral("nowhere/data.bin")));
    EXPECT_EQ(posix::ReplaceFile(nowhere, "new", With(0600)), ENOENT);
    EXPECT_FALSE(QDir(ws.path(QStringLiteral("nowhere"))).exists());
}

INSTANTIATE_TEST_SUITE_P(Temps, ReplaceFileTest,
                         ::testing::Values(TempCase{"Unique", posix::TempName::Unique},
                                           TempCase{"Fixed", posix::TempName::Fixed}),
                         [](const auto& param) { return std::string(param.param.name); });

// The fixed name belongs to a writer under a lock, so what lies there is from one that died.
TEST(PosixFileTest, FixedTemporaryLeftByADeadWriterIsReplacedAndGone) {
    TempWorkspace ws;
    ws.writeFile(QStringLiteral("Common/data.bin"), "old");
    ws.writeFile(QStringLiteral("Common/data.bin.tmp"), "half written by a writer that died");
    posix::Replacement how;
    how.temp = posix::TempName::Fixed;
    EXPECT_EQ(posix::ReplaceFile(Native(ws.path(QStringLiteral("Common/data.bin"))), "new", how),
              0);
    EXPECT_EQ(ws.readFile(QStringLiteral("Common/data.bin")), QByteArray("new"));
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
    ASSERT_EQ(::symlink("second", first.c_str()), 0);  // relative to the link's folder
    ASSERT_EQ(::symlink("missing.txt", dangling.c_str()), 0);
    const std::string missing = Native(ws.path(QStringLiteral("missing.txt")));
    struct Case {
        std::string path;
        std::string expected;
    } cases[] = {
        {first, real}, {second, real}, {real, real}, {dangling, dangling}, {missing, missing},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(posix::FollowLink(c.path), c.expected) << c.path;
    }
}

}  // namespace
}  // namespace tarnbeck
