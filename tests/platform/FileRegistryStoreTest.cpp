/*
 * Exercises FileRegistryStore, which keeps registry keys and values in a text hive file in the
 * registry editor's formats and hands out key handles. The fixture gives each test a fresh
 * workspace and a store on its hive path. Create, Set and Get wrap the open, query and close
 * calls, and Get can read through a second store to see what another program would. Tests cover
 * the exact text written, result codes, refused corrupt files, and keeping hand-written or
 * foreign-encoded files byte for byte. They also cover links, permissions, concurrent and killed
 * writers, and when a changed file is parsed again.
 */
#include "platform/FileRegistryStore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Windows874.h"
#include "tests/fixtures/TempWorkspace.h"

namespace tarnbeck {
namespace {

// Short local names for the root handle and access masks, so the calls read like the Windows
// registry calls.
constexpr RegHandle HKCU = HKEY_CURRENT_USER_HANDLE;
constexpr std::uint32_t KEY_READ = KEY_READ_ACCESS;
constexpr std::uint32_t KEY_WRITE = KEY_WRITE_ACCESS;

class FileRegistryStoreTest : public ::testing::Test {
  protected:
    std::string Hive() const { return ws.hivePath().toStdString(); }
    QByteArray HiveBytes() const { return ws.readFile(QStringLiteral("registry.reg")); }
    bool HiveExists() const { return QFileInfo::exists(ws.hivePath()); }

    // Creates the key and gives its open handle (failing the test when that fails).
    RegHandle Create(const std::string& subKey) {
        RegHandle key = 0;
        EXPECT_EQ(store.CreateKey(HKCU, subKey, key), 0) << subKey;
        return key;
    }
    // CreateKey opens the key if it exists and makes any missing parents, so Set works on an empty
    // or a filled hive. The handle is closed before the set's code is returned.
    std::int32_t Set(const std::string& subKey, const std::string& name, const std::string& data) {
        RegHandle key = Create(subKey);
        const std::int32_t rc = store.SetStringValue(key, name, data);
        store.CloseKey(key);
        return rc;
    }
    // The value's bytes without the terminator; the result code goes to `rc`.
    std::string Get(const std::string& subKey, const std::string& name, std::int32_t* rc = nullptr,
                    FileRegistryStore* from = nullptr) {
        // A second store on the same path stands for another program reading the file.
        FileRegistryStore& s = from != nullptr ? *from : store;
        RegHandle key = 0;
        std::int32_t code = s.OpenKey(HKCU, subKey, KEY_READ, key);
        std::string buffer;
        if (code == 0) {
            // 4096 is the buffer size passed in; QueryValue writes back the size the value needs.
            std::uint32_t size = 4096;
            code = s.QueryValue(key, name, buffer, size);
            s.CloseKey(key);
            // Only a successful read loses its single terminator; on failure the empty buffer and
            // the code go back to the caller.
            if (code == 0 && !buffer.empty() && buffer.back() == '\0') {
                buffer.pop_back();
            }
        }
        if (rc != nullptr) {
            *rc = code;
        }
        return buffer;
    }

    // The value's bytes exactly as the store gives them.
    std::string Raw(RegHandle key, const std::string& name) {
        std::string buffer;
        std::uint32_t size = 4096;
        EXPECT_EQ(store.QueryValue(key, name, buffer, size), 0) << name;
        return buffer;
    }

    // The workspace is declared before the store, and members are built in declaration order, so
    // the workspace exists when the store's initializer calls Hive().
    testing::TempWorkspace ws;
    FileRegistryStore store{Hive()};
};

// Each predefined root handle in this range opens with an empty subkey even though no hive file
// exists.
TEST_F(FileRegistryStoreTest, MissingHiveHoldsOnlyTheRootKeysAndReadsCreateNothing) {
    for (RegHandle root = HKEY_CLASSES_ROOT_HANDLE; root <= HKEY_DYN_DATA_HANDLE; ++root) {
        RegHandle key = 0;
        EXPECT_EQ(store.OpenKey(root, "", KEY_READ, key), 0);
        EXPECT_EQ(store.CloseKey(key), 0);
    }
    RegHandle key = 0;
    EXPECT_EQ(store.OpenKey(HKCU, "Software", KEY_READ, key), 2);
    EXPECT_EQ(store.OpenKey(HKCU, "", KEY_READ, key), 0);
    std::string buffer;
    std::uint32_t size = 255;
    EXPECT_EQ(store.QueryValue(key, "x", buffer, size), 2);
    store.CloseKey(key);
    // Reads must create neither the hive nor a lock file beside it.
    EXPECT_FALSE(HiveExists());
    EXPECT_FALSE(QFileInfo::exists(ws.hivePath() + ".lock"));
}

TEST_F(FileRegistryStoreTest, WritesRegedit4WithASectionPerKeyAndEscapes) {
    Create("Software\\Kavenda\\Empty");
    ASSERT_EQ(Set("Software\\Kavenda\\Account", "Lang", "TH"), 0);
    ASSERT_EQ(Set("Software\\Kavenda\\Account", "Path", "C:\\Data \"main\""), 0);
    ASSERT_EQ(Set("Software\\Kavenda\\Account", "", "unnamed"), 0);
    ASSERT_EQ(Set("Software\\Kavenda\\Account", "\xA1\xD2\xC3", "\xB7\xB4\xCA\xCD\xBA"), 0);

    // Every ancestor of a created key gets its own empty section, in the order the keys appeared.
    // Backslashes and quotes are escaped and the unnamed value is written as @. Code-page bytes in
    // names and data appear as UTF-8 text.
    EXPECT_EQ(HiveBytes().toStdString(),
              "REGEDIT4\n"
              "\n[HKEY_CURRENT_USER]\n"
              "\n[HKEY_CURRENT_USER\\Software]\n"
              "\n[HKEY_CURRENT_USER\\Software\\Kavenda]\n"
              "\n[HKEY_CURRENT_USER\\Software\\Kavenda\\Empty]\n"
              "\n[HKEY_CURRENT_USER\\Software\\Kavenda\\Account]\n"
              "\"Lang\"=\"TH\"\n"
              "\"Path\"=\"C:\\\\Data \\\"main\\\"\"\n"
              "@=\"unnamed\"\n"
              "\"การ\"=\"ทดสอบ\"\n");
    struct stat st {};
    ASSERT_EQ(::stat(Hive().c_str(), &st), 0);
    // A new hive is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // A second store (another program) reads it all back.
    FileRegistryStore other(Hive());
    // A second store parsing the same file gets back the unescaped text and the original code-page
    // bytes.
    EXPECT_EQ(Get("Software\\Kavenda\\Account", "Path", nullptr, &other), "C:\\Data \"main\"");
    EXPECT_EQ(Get("Software\\Kavenda\\Account", "", nullptr, &other), "unnamed");
    EXPECT_EQ(Get("Software\\Kavenda\\Account", "\xA1\xD2\xC3", nullptr, &other),
              "\xB7\xB4\xCA\xCD\xBA");
}

TEST_F(FileRegistryStoreTest, NamesIgnoreLetterCaseAndKeepTheirFirstSpelling) {
    // The second and third calls spell the same keys differently, and must still reach the
    // existing key and value.
    ASSERT_EQ(Set("Software\\Kavenda\\Account", "Lang", "TH"), 0);
    ASSERT_EQ(Set("SOFTWARE\\kavenda\\ACCOUNT", "LANG", "EN"), 0);
    ASSERT_EQ(Set("software\\KAVENDA\\account\\New", "Server", "pc1"), 0);

    std::int32_t rc = -1;
    EXPECT_EQ(Get("sOfTwArE\\Kavenda\\Account", "lang", &rc), "EN");
    EXPECT_EQ(rc, 0);
    const std::string text = HiveBytes().toStdString();
    // The value takes the new data but keeps the spelling it was first written with, and the new
    // subkey appears under the first spelling too.
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Kavenda\\Account]\n\"Lang\"=\"EN\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Kavenda\\Account\\New]"), std::string::npos);
    EXPECT_EQ(text.find("LANG"), std::string::npos);
    EXPECT_EQ(text.find("SOFTWARE"), std::string::npos);
}

// All the calls in the array run during its initialization, left to right, before any check. That
// order decides what size and buffer hold at the end.
TEST_F(FileRegistryStoreTest, ResultCodes) {
    ASSERT_EQ(Set("Software\\K", "v", "12345"), 0);
    RegHandle readKey = 0;
    ASSERT_EQ(store.OpenKey(HKCU, "Software\\K", KEY_READ, readKey), 0);
    RegHandle writeKey = 0;
    ASSERT_EQ(store.OpenKey(HKCU, "Software\\K", KEY_WRITE, writeKey), 0);
    const QByteArray before = HiveBytes();

    struct Case {
        const char* what;
        std::int32_t rc;
        std::int32_t expected;
    };
    RegHandle unused = 0;
    std::string buffer;
    std::uint32_t size = 255;
    // The value is 12345 plus its terminator, six bytes, so 5 is one byte short and 6 just fits.
    std::uint32_t small = 5;
    std::uint32_t exact = 6;
    const Case cases[] = {
        {"missing key", store.OpenKey(HKCU, "Software\\None", KEY_READ, unused), 2},
        {"missing value", store.QueryValue(readKey, "none", buffer, size), 2},
        {"buffer one byte short", store.QueryValue(readKey, "v", buffer, small), 234},
        {"buffer just fits", store.QueryValue(readKey, "v", buffer, exact), 0},
        {"write through a read handle", store.SetStringValue(readKey, "v", "x"), 5},
        {"read through a write handle", store.QueryValue(writeKey, "v", buffer, size), 5},
        {"unknown handle", store.SetStringValue(0x1234567, "v", "x"), 6},
        {"unknown parent handle", store.OpenKey(0x1234567, "x", KEY_READ, unused), 6},
        {"leading backslash", store.OpenKey(HKCU, "\\Software", KEY_READ, unused), 161},
        {"leading backslash, creating", store.CreateKey(HKCU, "\\Software\\New", unused), 161},
        {"key name of 256 bytes", store.CreateKey(HKCU, std::string(256, 'k'), unused), 87},
        {"line feed in a name", store.SetStringValue(writeKey, "a\nb", "x"), 87},
        {"line feed in a key name", store.CreateKey(HKCU, "Software\\a\nb", unused), 87},
        {"byte undefined in the code page", store.SetStringValue(writeKey, "v", "\xDB"), 87},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rc, c.expected) << c.what;
    }
    // A buffer that is too small still gets back the size the value needs.
    EXPECT_EQ(small, 6u);  // the size the value needs, with its terminator
    EXPECT_EQ(exact, 6u);
    // The buffer still holds what the fitting read gave, so the later refused read through the
    // write handle left it alone.
    EXPECT_EQ(buffer, std::string("12345\0", 6));
    EXPECT_EQ(HiveBytes(), before);  // nothing refused was written
    EXPECT_EQ(store.CloseKey(readKey), 0);
    EXPECT_EQ(store.CloseKey(writeKey), 0);
    // Closing a handle a second time gives the same code as an unknown handle.
    EXPECT_EQ(store.CloseKey(writeKey), 6);
    EXPECT_EQ(store.OpenKeyCount(), 0u);
}

// Subkey paths resolve below an open key as well as below a root, with the same case-insensitive
// lookup.
TEST_F(FileRegistryStoreTest, KeysOpenRelativeToAnOpenKey) {
    RegHandle software = Create("Software");
    RegHandle account = 0;
    ASSERT_EQ(store.CreateKey(software, "Kavenda\\Account", account), 0);
    ASSERT_EQ(store.SetStringValue(account, "Lang", "TH"), 0);
    RegHandle again = 0;
    ASSERT_EQ(store.OpenKey(software, "kavenda\\account", KEY_READ, again), 0);
    std::string buffer;
    std::uint32_t size = 255;
    EXPECT_EQ(store.QueryValue(again, "Lang", buffer, size), 0);
    EXPECT_EQ(buffer, std::string("TH\0", 3));
    for (RegHandle h : {software, account, again}) {
        EXPECT_EQ(store.CloseKey(h), 0);
    }
}

// Hive files this store must refuse to touch.
class CorruptHiveTest : public FileRegistryStoreTest,
                        public ::testing::WithParamInterface<std::string> {};

// A file the store can't parse must make every operation fail with the same code. The file must
// not be rewritten, and no temporary file may be left beside it.
TEST_P(CorruptHiveTest, ReadsAndWritesFailWith1015AndLeaveTheFileAsItWas) {
    const QByteArray corrupt(GetParam().data(), static_cast<qsizetype>(GetParam().size()));
    ws.writeFile(QStringLiteral("registry.reg"), corrupt);

    RegHandle key = 0;
    EXPECT_EQ(store.OpenKey(HKCU, "", KEY_READ, key), 1015);
    EXPECT_EQ(store.CreateKey(HKCU, "Software\\New", key), 1015);
    EXPECT_EQ(store.SetStringValue(HKCU, "v", "x"), 1015);
    std::string buffer;
    std::uint32_t size = 255;
    EXPECT_EQ(store.QueryValue(HKCU, "v", buffer, size), 1015);
    EXPECT_EQ(store.QueryValue(HKCU, "\xFF", buffer, size), 1015);  // whatever the name
    EXPECT_EQ(HiveBytes(), corrupt);
    EXPECT_FALSE(QFileInfo::exists(ws.hivePath() + ".tmp"));
}

// One text of each kind of fault, in each form a file comes in; RegistryHiveTest lists
// every text the parser refuses.
INSTANTIATE_TEST_SUITE_P(
    Contents, CorruptHiveTest,
    ::testing::Values(
        "garbage\n", "REGEDIT4\n\n[HKEY_NOWHERE\\Software]\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"v\"=hex:1,zz\n",
        // Not UTF-8, and a byte that Windows-874 leaves undefined.
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER]\r\n\"v\"=\"\xA1\xDB\"\r\n",
        // A UTF-8 byte order mark before bytes that are no UTF-8.
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER]\r\n"
        "\"v\"=\"\xA1\"\r\n",
        // UTF-16: a cut-off last character, an unpaired surrogate, a broken section.
        std::string("\xFF\xFEW\0i\0n", 7),
        std::string("\xFF\xFER\0E\0G\0E\0D\0I\0T\0"
                    "4\0\n\0\x00\xD8",
                    22),
        std::string("\xFF\xFER\0E\0G\0E\0D\0I\0T\0"
                    "4\0\n\0[\0H\0\n\0",
                    26)));

// The file has a byte order mark, a comment, a lower-case root name, padding around = and a hex
// value continued on a second line.
TEST_F(FileRegistryStoreTest, ReadsHandWrittenHivesAndKeepsWhatItDoesNotWrite) {
    const std::string handWritten =
        "\xEF\xBB\xBFREGEDIT4\r\n"
        "\r\n"
        "; written by hand\r\n"
        "[hkey_current_user\\Software\\Kavenda\\Account]\r\n"
        "  \"Lang\" = \"TH\"  \r\n"
        "\"Count\"=dword:0000002a\r\n"
        "\"Blob\"=hex:01,02,\\\r\n"
        "  ff\r\n"
        "\"Multi\"=hex(7):61,00,00\r\n"
        "@=\"\"\r\n";
    ws.writeFile(QStringLiteral("registry.reg"), QByteArray::fromStdString(handWritten));
    std::int32_t rc = -1;
    // Keys above a section exist even without their own section.
    RegHandle key = 0;
    EXPECT_EQ(store.OpenKey(HKCU, "Software\\Kavenda", KEY_READ, key), 0);
    store.CloseKey(key);
    EXPECT_EQ(Get("Software\\Kavenda\\Account", "Lang", &rc), "TH");
    ASSERT_EQ(store.OpenKey(HKCU, "Software\\Kavenda\\Account", KEY_READ, key), 0);
    // dword:0000002a comes back as four little-endian bytes.
    EXPECT_EQ(Raw(key, "Count"), std::string("\x2a\0\0\0", 4));
    // The two hex lines joined by the backslash continuation give one three-byte value.
    EXPECT_EQ(Raw(key, "Blob"), "\x01\x02\xff");
    EXPECT_EQ(Raw(key, "Multi"), std::string("a\0\0", 3));
    store.CloseKey(key);
    EXPECT_EQ(Get("Software\\Kavenda\\Account", "", &rc), "");
    EXPECT_EQ(rc, 0);

    // Everything but the new line stays as it was, the file's form included.
    ASSERT_EQ(Set("Software\\Kavenda\\Account", "Server", "pc1"), 0);
    // The new value goes at the end of its section in the file's CRLF form, with the mark, the
    // comment and the odd spacing untouched.
    EXPECT_EQ(HiveBytes().toStdString(), handWritten + "\"Server\"=\"pc1\"\r\n");
}

TEST_F(FileRegistryStoreTest, KeysOpenedBeforeAnotherProgramsChangeSeeItAndTheKeysRemoval) {
    // With the parsed hive kept while the file stays the same, as it is between calls.
    FileRegistryStore other(Hive());
    // With a zero window this store relies only on whether the file looks changed. The test shows
    // that a real change still reaches a handle opened before it.
    other.SetRecheckWindow(std::chrono::nanoseconds(0));
    ASSERT_EQ(Set("Software\\K", "v", "one"), 0);
    RegHandle key = 0;
    ASSERT_EQ(other.OpenKey(HKCU, "Software\\K", KEY_READ, key), 0);
    ASSERT_EQ(Set("Software\\K", "v", "two"), 0);
    std::string buffer;
    std::uint32_t size = 255;
    EXPECT_EQ(other.QueryValue(key, "v", buffer, size), 0);
    EXPECT_EQ(buffer, std::string("two\0", 4));

    // The key goes from the file behind the open handles' backs.
    RegHandle writeKey = 0;
    ASSERT_EQ(other.OpenKey(HKCU, "Software\\K", KEY_WRITE, writeKey), 0);
    ws.writeFile(QStringLiteral("registry.reg"), "REGEDIT4\n");
    size = 255;
    // Once the key is gone from the file, both older handles get the same code instead of stale
    // data, and the refused set does not bring the key back.
    EXPECT_EQ(other.QueryValue(key, "v", buffer, size), 1018);
    EXPECT_EQ(other.SetStringValue(writeKey, "v", "three"), 1018);
    EXPECT_EQ(HiveBytes(), QByteArray("REGEDIT4\n"));
    other.CloseKey(writeKey);
    other.CloseKey(key);
}

// Missing folders on the hive's path are made with mode 0700 and a new hive with 0600. An existing
// hive keeps its own mode when it is rewritten.
TEST_F(FileRegistryStoreTest, CreatesMissingFoldersAndKeepsTheModeOfAnExistingHive) {
    const std::string deep = ws.path(QStringLiteral("a/b/c/registry.reg")).toStdString();
    FileRegistryStore nested(deep);
    RegHandle key = 0;
    ASSERT_EQ(nested.CreateKey(HKCU, "Software", key), 0);
    nested.CloseKey(key);
    struct stat st {};
    ASSERT_EQ(::stat(deep.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(ws.path(QStringLiteral("a/b/c")).toStdString().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ASSERT_EQ(::chmod(deep.c_str(), 0640), 0);
    ASSERT_EQ(nested.SetStringValue(HKCU, "v", "x"), 0);
    ASSERT_EQ(::stat(deep.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Each case makes its links, then creates a key with a value through the first link and opens it
// again. A write must reach the final target and leave every link as it was. It is refused where
// the target's folder is missing, a plain file stands in the path, or the links loop.
TEST_F(FileRegistryStoreTest, AHivePathThatIsALinkIsWrittenThroughAndNeverReplaced) {
    const std::string root = ws.root().toStdString();
    QDir().mkpath(ws.path(QStringLiteral("share")));
    QDir().mkpath(ws.path(QStringLiteral("mnt")));
    ws.writeFile(QStringLiteral("real.reg"), "REGEDIT4\n");
    ws.writeFile(QStringLiteral("plain"), "x");
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name, where it points
        bool written;
        const char* landsIn;  // the file that holds the value afterwards, below the workspace
    };
    const Case cases[] = {
        {"a link to a hive", {{"a.reg", root + "/real.reg"}}, true, "real.reg"},
        {"a dangling link into a folder that is there",
         {{"b.reg", root + "/share/registry.reg"}},
         true,
         "share/registry.reg"},
        {"a dangling link relative to its own folder",
         {{"c.reg", "share/relative.reg"}},
         true,
         "share/relative.reg"},
        {"a chain whose last link dangles",
         {{"d.reg", "d2.reg"}, {"d2.reg", root + "/share/chained.reg"}},
         true,
         "share/chained.reg"},
        {"a dangling link into a share that is not mounted",
         {{"e.reg", root + "/mnt/share/kavenda/registry.reg"}},
         false,
         nullptr},
        {"a dangling link below a plain file",
         {{"f.reg", root + "/plain/registry.reg"}},
         false,
         nullptr},
        {"links in a loop", {{"g.reg", "g2.reg"}, {"g2.reg", "g.reg"}}, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [name, target] : c.links) {
            ASSERT_EQ(::symlink(target.c_str(), (root + "/" + name).c_str()), 0) << name;
        }
        // The store is given the first link's path; the later links of a chain are reached through
        // it.
        const std::string hive = root + "/" + c.links.front().first;
        FileRegistryStore linked(hive);
        RegHandle key = 0;
        const std::int32_t created =
            linked.CreateKeyWithValues(HKCU, "Software\\Kavenda\\Account", {{"Lang", "TH"}});
        EXPECT_EQ(created == 0, c.written) << created;
        const std::int32_t opened =
            linked.OpenKey(HKCU, "Software\\Kavenda\\Account", KEY_READ, key);
        EXPECT_EQ(opened == 0, c.written) << opened;
        if (opened == 0) {
            linked.CloseKey(key);
        }
        // Every link is still the link it was.
        for (const auto& [name, target] : c.links) {
            // readlink doesn't end its text with NUL. The zeroed buffer and the returned length
            // keep the comparison exact, and a failed readlink compares as empty.
            char buffer[4096] = {};
            const ssize_t n = ::readlink((root + "/" + name).c_str(), buffer, sizeof buffer - 1);
            EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), target) << name;
        }
        if (c.landsIn != nullptr) {
            EXPECT_TRUE(ws.readFile(QString::fromUtf8(c.landsIn)).contains("\"Lang\"=\"TH\""));
        }
    }
    // Nothing was made where the share will be mounted.
    EXPECT_TRUE(QDir(ws.path(QStringLiteral("mnt"))).isEmpty());
}

// A folder or a FIFO at the hive path gives one code and an empty path another. A path below a
// plain file reads as an empty registry but refuses creation with a third code.
TEST_F(FileRegistryStoreTest, AHivePathThatIsNoFileGivesAnErrorCode) {
    const std::string folder = ws.path(QStringLiteral("folder.reg")).toStdString();
    QDir().mkpath(QString::fromStdString(folder));
    FileRegistryStore onFolder(folder);
    RegHandle key = 0;
    EXPECT_EQ(onFolder.OpenKey(HKCU, "", KEY_READ, key), 1012);
    EXPECT_EQ(onFolder.CreateKey(HKCU, "Software", key), 1012);
    EXPECT_EQ(onFolder.SetStringValue(HKCU, "v", "x"), 1012);

    const std::string fifo = ws.path(QStringLiteral("fifo.reg")).toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FileRegistryStore onFifo(fifo);
    // Opening a FIFO for reading would block until a writer appears, so the store must not simply
    // open it.
    EXPECT_EQ(onFifo.OpenKey(HKCU, "", KEY_READ, key), 1012);  // and does not hang

    FileRegistryStore nowhere("");
    EXPECT_EQ(nowhere.OpenKey(HKCU, "", KEY_READ, key), 1011);
    EXPECT_EQ(nowhere.CreateKey(HKCU, "Software", key), 1011);

    // Below a plain file no hive can exist: reads see an empty registry, writes fail.
    ws.writeFile(QStringLiteral("plain"), "x");
    FileRegistryStore belowFile(ws.path(QStringLiteral("plain/registry.reg")).toStdString());
    EXPECT_EQ(belowFile.OpenKey(HKCU, "", KEY_READ, key), 0);
    belowFile.CloseKey(key);
    EXPECT_EQ(belowFile.CreateKey(HKCU, "Software", key), 1013);
    // Failed opens and creations leave no handle behind.
    EXPECT_EQ(onFolder.OpenKeyCount() + nowhere.OpenKeyCount() + belowFile.OpenKeyCount(), 0u);
}

TEST_F(FileRegistryStoreTest, AnUnreadableHiveGivesAccessDenied) {
    // The superuser can still read a mode-0 file, so the expected code 5 wouldn't hold.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "file permissions don't bind the superuser";
    }
    ASSERT_EQ(Set("Software", "v", "x"), 0);
    // Mode 0 takes both reading and writing away, and each then gives code 5.
    ASSERT_EQ(::chmod(Hive().c_str(), 0), 0);
    RegHandle key = 0;
    EXPECT_EQ(store.OpenKey(HKCU, "Software", KEY_READ, key), 5);
    EXPECT_EQ(store.SetStringValue(HKCU, "v", "y"), 5);
}

// Two forked children each set 200 values under their own prefix through their own store. All 400
// must be there afterwards, so neither child's rewrite of the file lost the other's values.
TEST_F(FileRegistryStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kValues = 200;
    ASSERT_EQ(Set("Software\\Race", "start", "1"), 0);
    // Runs only in a child and ends with _exit, which skips the test framework's and static
    // objects' cleanup there. Exit codes 2 and 3 mark a failed open and a failed set.
    const auto writer = [this](char prefix) {
        FileRegistryStore own(Hive());
        RegHandle key = 0;
        if (own.OpenKey(HKCU, "Software\\Race", KEY_WRITE, key) != 0) {
            _exit(2);
        }
        for (int i = 0; i < kValues; ++i) {
            const std::string n = std::to_string(i);
            if (own.SetStringValue(key, prefix + n, n) != 0) {
                _exit(3);
            }
        }
        _exit(0);
    };
    pid_t children[2] = {};
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            // The child never returns from writer, so only the parent goes round the loop again.
            writer(static_cast<char>('a' + c));
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that was killed or exited with a nonzero code fails here with its raw status.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    for (const char prefix : {'a', 'b'}) {
        for (int i = 0; i < kValues; ++i) {
            std::int32_t rc = -1;
            EXPECT_EQ(Get("Software\\Race", prefix + std::to_string(i), &rc), std::to_string(i));
            ASSERT_EQ(rc, 0) << prefix << i;
        }
    }
}

// Thirty times, a child rewrites the hive without pause and is killed after up to 20 ms. A fresh
// store must then parse the file, find n no smaller than before, and find the other key untouched.
TEST_F(FileRegistryStoreTest, AWriterKilledAtAnyMomentLeavesAHiveThatParses) {
    ASSERT_EQ(Set("Software\\Kill", "n", "0"), 0);
    ASSERT_EQ(store.SetStringValue(HKCU, "n", "0"), 0);
    // The fixed seed gives the same kill delays on every run.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delayMicros(0, 20000);
    long lastSeen = 0;
    for (int round = 0; round < 30; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FileRegistryStore own(Hive());
            // Each child counts on from the last value seen, so a smaller n later would mean a
            // finished write was lost. The 50 padding values of 200 bytes make every rewrite
            // longer.
            for (long n = lastSeen + 1;; ++n) {
                own.SetStringValue(HKCU, "pad" + std::to_string(n % 50), std::string(200, 'x'));
                own.SetStringValue(HKCU, "n", std::to_string(n));
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        FileRegistryStore reader(Hive());
        std::string buffer;
        std::uint32_t size = 255;
        ASSERT_EQ(reader.QueryValue(HKCU, "n", buffer, size), 0) << "round " << round;
        // Changes that were made are never lost again.
        const long seen = std::stol(buffer);
        EXPECT_GE(seen, lastSeen);
        lastSeen = seen;
        // The key written before any child ran must keep its value through every killed rewrite.
        ASSERT_EQ(Get("Software\\Kill", "n"), "0");
    }
    // The lock died with the writers: a change still goes through.
    EXPECT_EQ(Set("Software\\Kill", "n", "done"), 0);
    EXPECT_EQ(Get("Software\\Kill", "n"), "done");
}

// With no write bit on the hive, each change fails with code 5 and the file's bytes and mode stay
// as they were. Opening an existing key through CreateKey and reading still work.
TEST_F(FileRegistryStoreTest, AHiveWithoutWritePermissionIsNeverRewritten) {
    ASSERT_EQ(Set("Software\\K", "v", "one"), 0);
    RegHandle key = Create("Software\\K");
    const QByteArray before = HiveBytes();
    // No write bit: refused for the superuser too, as the password file is.
    for (const mode_t mode : {0444, 0400, 0555}) {
        ASSERT_EQ(::chmod(Hive().c_str(), mode), 0);
        RegHandle other = 0;
        EXPECT_EQ(store.SetStringValue(key, "v", "two"), 5) << mode;
        EXPECT_EQ(store.SetStringValue(key, "new", "x"), 5) << mode;
        EXPECT_EQ(store.CreateKey(HKCU, "Software\\New", other), 5) << mode;
        EXPECT_EQ(store.CreateKeyWithValues(HKCU, "Software\\Other", {{"a", "b"}}), 5) << mode;
        // Reading and opening what is there need no write.
        EXPECT_EQ(store.CreateKey(HKCU, "Software\\K", other), 0) << mode;
        EXPECT_EQ(store.CloseKey(other), 0);
        EXPECT_EQ(Get("Software\\K", "v"), "one") << mode;
        EXPECT_EQ(HiveBytes(), before) << mode;
        struct stat st {};
        ASSERT_EQ(::stat(Hive().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
    // With the write bit back, the same handle can write again.
    ASSERT_EQ(::chmod(Hive().c_str(), 0600), 0);
    EXPECT_EQ(store.SetStringValue(key, "v", "two"), 0);
    store.CloseKey(key);
}

// Builders of the files the registry editor and Windows write, byte for byte.
std::string Utf16LeWithMark(const std::string& utf8) {
    const QString text = QString::fromUtf8(utf8);
    std::string bytes = "\xFF\xFE";
    bytes.append(reinterpret_cast<const char*>(text.utf16()),
                 static_cast<std::size_t>(text.size()) * 2);
    return bytes;
}
std::string Utf8WithMark(const std::string& utf8) {
    return "\xEF\xBB\xBF" + utf8;
}
std::string Utf8Plain(const std::string& utf8) {
    return utf8;
}
// The whole text in the Thai code page, as Windows on a Thai system writes it.
std::string ThaiCodePage(const std::string& utf8) {
    return Utf8ToWindows874(utf8);
}

// The editor's text of the account key, with `server` and then `more` lines after the last
// value. Text values in hex(2) hold UTF-16 in version 5 and 8-bit text in REGEDIT4; long
// hex data breaks after the comma that reaches 77 columns, as the editor breaks it.
std::string AccountText(bool version5, const std::string& eol, const std::string& server,
                        const std::string& more = "") {
    // Both forms spell the 15 bytes that the Path check expects. Version 5 uses two-byte UTF-16
    // units ending in a two-byte NUL, and REGEDIT4 uses single bytes ending in one NUL.
    const std::string expandable =
        version5 ? "hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,\\" +
                       eol + "  00,25,00,5c,00,78,00,00,00"
                 : "hex(2):25,53,79,73,74,65,6d,52,6f,6f,74,25,5c,78,00";
    // The Blob value holds the bytes 00 to 31 hex, 50 in all, wrapped over three lines.
    return (version5 ? "Windows Registry Editor Version 5.00" : "REGEDIT4") + eol + eol +
           "[HKEY_CURRENT_USER\\Software\\Kavenda]" + eol + eol +
           "[HKEY_CURRENT_USER\\Software\\Kavenda\\Account]" + eol +
           "\"Common\"=\"C:\\\\Kavenda\\\\Common\"" + eol + "\"Server\"=\"" + server + "\"" + eol +
           "\"Count\"=dword:0000002a" + eol + "\"Path\"=" + expandable + eol +
           "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\" +
           eol + "  16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,\\" +
           eol + "  2f,30,31" + eol + "@=\"ค่าเริ่มต้น\"" + eol + more + eol;
}

// In each form, texts read back as code-page bytes whatever the file's encoding. After a change
// and a new value, the file must equal the same form built with the new server text and the new
// line at the end of the section.
TEST_F(FileRegistryStoreTest, ReadsAndKeepsEveryFormOfTheRegistryEditorsFiles) {
    struct Form {
        const char* what;
        std::string (*encode)(const std::string&);
        bool version5;
        std::string eol;
    };
    const Form forms[] = {
        {"version 5, UTF-16 with a byte order mark, CRLF (the editor's export)", Utf16LeWithMark,
         true, "\r\n"},
        {"version 5, UTF-8 with a byte order mark", Utf8WithMark, true, "\r\n"},
        {"version 5, UTF-8 without a byte order mark, LF", Utf8Plain, true, "\n"},
        {"REGEDIT4 in Windows-874, CRLF (Windows on a Thai system)", ThaiCodePage, false, "\r\n"},
        {"REGEDIT4 in UTF-8, LF (this program's own)", Utf8Plain, false, "\n"},
    };
    const std::string account = "Software\\Kavenda\\Account";
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        const std::string file = form.encode(AccountText(form.version5, form.eol, "SRV-ไทย"));
        ws.writeFile(QStringLiteral("registry.reg"),
                     QByteArray(file.data(), static_cast<qsizetype>(file.size())));

        // Texts come in the code page, text types of other forms too; other types as stored.
        EXPECT_EQ(Get(account, "Server"), Utf8ToWindows874("SRV-ไทย"));
        EXPECT_EQ(Get(account, "Common"), "C:\\Kavenda\\Common");
        EXPECT_EQ(Get(account, ""), Utf8ToWindows874("ค่าเริ่มต้น"));
        RegHandle key = 0;
        ASSERT_EQ(store.OpenKey(HKCU, account, KEY_READ, key), 0);
        // The hex(2) text comes back as 8-bit bytes with one NUL, even from the UTF-16 file.
        EXPECT_EQ(Raw(key, "Path"), std::string("%SystemRoot%\\x\0", 15));
        EXPECT_EQ(Raw(key, "Count"), std::string("\x2a\0\0\0", 4));
        EXPECT_EQ(Raw(key, "Blob").size(), 50u);
        store.CloseKey(key);

        // A change and a new value: the file keeps its form and every other byte.
        ASSERT_EQ(Set(account, "Server", Utf8ToWindows874("SRV-ใหม่")), 0);
        ASSERT_EQ(Set(account, "Lang", "TH"), 0);
        const std::string expected = form.encode(
            AccountText(form.version5, form.eol, "SRV-ใหม่", "\"Lang\"=\"TH\"" + form.eol));
        // Byte equality means the encoding, byte order mark, header and line ends were all kept.
        EXPECT_EQ(HiveBytes().toStdString(), expected);
        FileRegistryStore other(Hive());
        EXPECT_EQ(Get(account, "Server", nullptr, &other), Utf8ToWindows874("SRV-ใหม่"));
    }
}

// A REGEDIT4 file with CRLF in UTF-8 (made by hand on Windows) is read as UTF-8 only while
// it holds a byte the Thai code page lacks ("ก" is E0 B8 81). When a change takes the last
// such text away, the file would be read as the code page next time, its Thai garbled: it
// is written in the code page instead, and reads back as stored.
TEST_F(FileRegistryStoreTest, AUtf8HiveWithCrlfStaysReadableWhenAChangeLeavesOnlyCodePageBytes) {
    const auto account = [](const std::string& server) {
        return "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Kavenda\\Account]\r\n"
               "\"Server\"=\"" +
               server + "\"\r\n\r\n";
    };
    const std::string handMade = account("ก-SRV");
    ws.writeFile(QStringLiteral("registry.reg"),
                 QByteArray(handMade.data(), static_cast<qsizetype>(handMade.size())));
    const std::string key = "Software\\Kavenda\\Account";
    ASSERT_EQ(Get(key, "Server"), Utf8ToWindows874("ก-SRV"));

    ASSERT_EQ(Set(key, "Server", Utf8ToWindows874("รถ")), 0);
    // After the change the whole file, header included, is written in the code page.
    EXPECT_EQ(HiveBytes().toStdString(), Utf8ToWindows874(account("รถ")));
    FileRegistryStore other(Hive());
    EXPECT_EQ(Get(key, "Server", nullptr, &other), Utf8ToWindows874("รถ"));
}

TEST_F(FileRegistryStoreTest, ATextWithLineBreaksOrNulIsKeptInItsByteForm) {
    // "x", NUL, "ไ", CR LF, "y": each form holds it as hex(1) with the terminator, in the
    // data encoding the registry editor imports it in: UTF-16 in version 5 files, the code
    // page in REGEDIT4 ones, whatever the encoding of their quoted texts.
    const std::string data = Utf8ToWindows874(std::string("x\0ไ\r\ny", 8));
    // Six bytes of data, with the Thai letter as one code-page byte, plus the terminator: seven in
    // all.
    const std::string regedit4Line = "\"v\"=hex(1):78,00,e4,0d,0a,79,00";
    struct Form {
        const char* what;
        std::string before;
        std::string after;
    };
    const std::string utf16Header = Utf16LeWithMark(
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n");
    const std::string crlfUtf8 =
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n\"t\"=\"ไทย\"\r\n";
    // The program's own form starts from no hive, so the root section comes first, as in any new
    // file.
    const Form forms[] = {
        {"the program's own", "",
         "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\n[HKEY_CURRENT_USER\\Software]\n" + regedit4Line +
             "\n"},
        {"REGEDIT4 in the code page", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n",
         "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n" + regedit4Line + "\r\n"},
        // UTF-8 with CRLF, until its last Thai text goes and it reads as the code page.
        {"REGEDIT4 with CRLF in UTF-8", crlfUtf8, crlfUtf8 + regedit4Line + "\r\n"},
        {"version 5 in UTF-16", utf16Header,
         utf16Header + Utf16LeWithMark("\"v\"=hex(1):78,00,00,00,44,0e,0d,00,0a,00,79,00,00,00\r\n")
                           .substr(2)},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        // Each form starts from its own file, or from none.
        QFile::remove(ws.hivePath());
        if (!form.before.empty()) {
            ws.writeFile(QStringLiteral("registry.reg"), QByteArray::fromStdString(form.before));
        }
        ASSERT_EQ(Set("Software", "v", data), 0);
        EXPECT_EQ(HiveBytes().toStdString(), form.after);
        EXPECT_EQ(Get("Software", "v"), data);
        // In the UTF-8 form this removes the last Thai text, so the file turns into the code page;
        // the hex(1) value must still read back the same.
        ASSERT_EQ(Set("Software", "t", "ascii"), 0);
        EXPECT_EQ(Get("Software", "v"), data);
        // Back to one line: the quoted form again.
        ASSERT_EQ(Set("Software", "v", "one line"), 0);
        EXPECT_EQ(Get("Software", "v"), "one line");
    }
}

TEST_F(FileRegistryStoreTest, AnAsciiRegedit4FileWithCrlfTakesThaiTextInTheCodePage) {
    // Windows wrote it, and its editor will read it back in the code page.
    ws.writeFile(QStringLiteral("registry.reg"),
                 "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n\"Lang\"=\"TH\"\r\n\r\n");
    ASSERT_EQ(Set("Software", "Server", "SRV-\xE4\xB7\xC2"), 0);
    // The new line goes in before the trailing empty line, in CRLF, with its Thai bytes unchanged.
    EXPECT_EQ(HiveBytes().toStdString(),
              "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n\"Lang\"=\"TH\"\r\n"
              "\"Server\"=\"SRV-\xE4\xB7\xC2\"\r\n\r\n");
    EXPECT_EQ(Get("Software", "Server"), "SRV-\xE4\xB7\xC2");

    // A new hive is this program's own form: REGEDIT4, UTF-8, LF.
    FileRegistryStore fresh(ws.path(QStringLiteral("new.reg")).toStdString());
    RegHandle key = 0;
    ASSERT_EQ(fresh.CreateKey(HKCU, "Software", key), 0);
    ASSERT_EQ(fresh.SetStringValue(key, "Server", "SRV-\xE4\xB7\xC2"), 0);
    fresh.CloseKey(key);
    // In the program's own form the same bytes are written as UTF-8 text.
    EXPECT_EQ(ws.readFile(QStringLiteral("new.reg")).toStdString(),
              "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\n[HKEY_CURRENT_USER\\Software]\n"
              "\"Server\"=\"SRV-ไทย\"\n");
}

// For each word, a code-page file must be read as the code page although its bytes also parse as
// UTF-8. A save keeps it in the code page, with the new line at the end of the section.
TEST_F(FileRegistryStoreTest, AWindowsMadeFileWhoseThaiBytesAreAlsoUtf8StaysInTheCodePage) {
    // Bytes of these words are well-formed UTF-8 too ("รถ" is C3 B6).
    for (const std::string word : {"รถ", "สด", "วง", "เขต"}) {
        SCOPED_TRACE(word);
        const auto windowsMade = [&](const std::string& more) {
            return Utf8ToWindows874(
                "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Kavenda\\Account]"
                "\r\n\"Common\"=\"C:\\\\" +
                word + "\"\r\n" + more + "\r\n");
        };
        const std::string before = windowsMade("");
        ws.writeFile(QStringLiteral("registry.reg"),
                     QByteArray(before.data(), static_cast<qsizetype>(before.size())));
        EXPECT_EQ(Get("Software\\Kavenda\\Account", "Common"), Utf8ToWindows874("C:\\" + word));

        // A save writes the code page, which the registry editor reads back.
        ASSERT_EQ(Set("Software\\Kavenda\\Account", "Server", Utf8ToWindows874("ไทย")), 0);
        EXPECT_EQ(HiveBytes().toStdString(), windowsMade("\"Server\"=\"ไทย\"\r\n"));
    }
}

// With a zero window, six reads after the write add one parse in all. A change by another store
// and a rewrite of the file in place must each still be seen by the next read.
TEST_F(FileRegistryStoreTest, ReadsTheFileOnceWhileItStaysTheSame) {
    store.SetRecheckWindow(std::chrono::nanoseconds(0));
    ASSERT_EQ(Set("Software\\K", "v", "one"), 0);
    const std::size_t parsed = store.ParseCount();
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Get("Software\\K", "v"), "one");
    }
    EXPECT_EQ(store.ParseCount(), parsed + 1);

    // What another program wrote is seen at once: a replaced file ...
    FileRegistryStore other(Hive());
    RegHandle key = 0;
    ASSERT_EQ(other.OpenKey(HKCU, "Software\\K", KEY_WRITE, key), 0);
    ASSERT_EQ(other.SetStringValue(key, "v", "three"), 0);
    other.CloseKey(key);
    EXPECT_EQ(Get("Software\\K", "v"), "three");
    // ... and a file rewritten in place.
    ws.writeFile(QStringLiteral("registry.reg"),
                 "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\K]\n\"v\"=\"four\"\n");
    EXPECT_EQ(Get("Software\\K", "v"), "four");
}

// No window is set here, so the store's default applies; a quick same-size rewrite must still be
// seen on the very next read.
TEST_F(FileRegistryStoreTest, AFileChangedMomentsAgoIsReadOnEveryCall) {
    // Rewritten in place with the same size at once: inode and size stay, and where the
    // kernel stamps files with a coarse clock the times do too, so only the age of the
    // change tells (kernels with fine-grained stamps show the change in the times as well).
    ws.writeFile(QStringLiteral("registry.reg"),
                 "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"v\"=\"aaa\"\n");
    EXPECT_EQ(Get("K", "v"), "aaa");
    ws.writeFile(QStringLiteral("registry.reg"),
                 "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"v\"=\"bbb\"\n");
    EXPECT_EQ(Get("K", "v"), "bbb");
}

// The store made from the environment takes its hive path from TARNBECK_REGISTRY on each call.
// Switching a, b, a must give each file's own value, so what was parsed for one path isn't reused
// for another.
TEST_F(FileRegistryStoreTest, TheStoreOfTheEnvironmentFollowsTheHivePath) {
    auto environment = FileRegistryStore::ForEnvironment();
    environment->SetRecheckWindow(std::chrono::nanoseconds(0));
    ws.writeFile(QStringLiteral("a.reg"), "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"v\"=\"a\"\n");
    ws.writeFile(QStringLiteral("b.reg"), "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"v\"=\"b\"\n");
    for (const char* name : {"a", "b", "a"}) {
        qputenv("TARNBECK_REGISTRY", ws.path(QString::fromLatin1(name) + ".reg").toUtf8());
        EXPECT_EQ(Get("K", "v", nullptr, environment.get()), name);
    }
}

}  // namespace
}  // namespace tarnbeck
