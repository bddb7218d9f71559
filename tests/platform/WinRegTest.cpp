/*
 * Tests WinReg's path-based registry calls against a file store on the workspace's hive. A path is
 * checked before any store call, and text is converted to and from a code page. Each result is
 * kept for LastRegistryResult, and failures become message boxes only while SetShowRegistryErrors
 * is on. The fixture swaps stores with UseStore and records message boxes through a hook,
 * restoring both afterwards. CountingStore counts store calls and shows open keys; FixedValueStore
 * supplies fixed value bytes to test how reads are cut.
 */
#include "platform/WinReg.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileRegistryStore.h"
#include "platform/Messages.h"
#include "tests/fixtures/TempWorkspace.h"

namespace tarnbeck {
namespace {

// Uses the upper-case root name, the only spelling these tests show WinReg accepting.
const std::string AccountKey = "HKEY_CURRENT_USER\\Software\\Kavenda\\Account";

// Passes every call to a file store on the workspace's hive and counts them, so that a
// test sees whether the registry was reached at all and that every key was closed.
class CountingStore : public RegistryStore {
  public:
    // inner is a real file store on the given hive path, so answers are real and only counted.
    explicit CountingStore(const std::string& hive) : inner(hive) {}

    // Every method counts before delegating, so a count of 0 shows that WinReg stopped before
    // reaching the store.
    std::int32_t OpenKey(RegHandle hive, const std::string& subKey, std::uint32_t access,
                         RegHandle& key) override {
        ++calls;
        return inner.OpenKey(hive, subKey, access, key);
    }
    std::int32_t CreateKey(RegHandle hive, const std::string& subKey, RegHandle& key) override {
        ++calls;
        return inner.CreateKey(hive, subKey, key);
    }
    std::int32_t SetStringValue(RegHandle key, const std::string& name,
                                const std::string& data) override {
        ++calls;
        return inner.SetStringValue(key, name, data);
    }
    std::int32_t CreateKeyWithValues(RegHandle hive, const std::string& subKey,
                                     const std::vector<StringValue>& values) override {
        ++calls;
        return inner.CreateKeyWithValues(hive, subKey, values);
    }
    std::int32_t QueryValue(RegHandle key, const std::string& name, std::string& buffer,
                            std::uint32_t& size) override {
        ++calls;
        return inner.QueryValue(key, name, buffer, size);
    }
    std::int32_t CloseKey(RegHandle key) override {
        ++calls;
        return inner.CloseKey(key);
    }

    // Public so a test can read calls and ask inner for OpenKeyCount.
    FileRegistryStore inner;
    int calls = 0;
};

// Answers every read with fixed bytes, as another program's value might hold them.
class FixedValueStore : public RegistryStore {
  public:
    // count is reported as the size separately from bytes, so a case can give a size with or
    // without a terminator.
    FixedValueStore(std::string bytes, std::uint32_t count)
        : bytes_(std::move(bytes)), count_(count) {}
    // Every open and create succeeds with the same handle, so any path reaches QueryValue.
    std::int32_t OpenKey(RegHandle, const std::string&, std::uint32_t, RegHandle& key) override {
        key = 0x100;
        return 0;
    }
    std::int32_t CreateKey(RegHandle, const std::string&, RegHandle& key) override {
        key = 0x100;
        return 0;
    }
    std::int32_t SetStringValue(RegHandle, const std::string&, const std::string&) override {
        return 0;
    }
    // Ignores the value name and always answers with the stored bytes and size.
    std::int32_t QueryValue(RegHandle, const std::string&, std::string& buffer,
                            std::uint32_t& size) override {
        buffer = bytes_;
        size = count_;
        return 0;
    }
    std::int32_t CloseKey(RegHandle) override { return 0; }

  private:
    std::string bytes_;
    std::uint32_t count_;
};

class WinRegTest : public ::testing::Test {
  protected:
    // The file store named by the environment points at the workspace's hive. Error messages start
    // off, and the hook records each prompt and title instead of showing a box.
    void SetUp() override {
        WinReg::UseStore(FileRegistryStore::ForEnvironment());  // the workspace's hive
        WinReg::SetShowRegistryErrors(false);
        previousHook = SetMessageBoxHook([this](const MessageRecord& m) {
            messages.push_back(m.prompt);
            titles.push_back(m.title);
        });
    }
    // The hook is put back and WinReg's store and switch are reset, so no test's settings carry
    // into the next.
    void TearDown() override {
        SetMessageBoxHook(std::move(previousHook));
        WinReg::SetShowRegistryErrors(false);
        WinReg::UseStore(FileRegistryStore::ForEnvironment());
    }
    // Returns the shared store so the test can read its counters after WinReg has used it.
    std::shared_ptr<CountingStore> UseCountingStore() {
        auto store = std::make_shared<CountingStore>(ws.hivePath().toStdString());
        WinReg::UseStore(store);
        return store;
    }
    // The hive file is compared before and after a failed write to show it was left as it was.
    QByteArray HiveBytes() const { return ws.readFile(QStringLiteral("registry.reg")); }

    testing::TempWorkspace ws;
    std::vector<std::string> messages;
    std::vector<std::string> titles;
    MessageBoxHook previousHook;
};

// Runs each public operation on one path; gives what each one returned, as text.
std::vector<std::string> RunAll(const std::string& path) {
    // All four calls run even after earlier ones fail, in this order: exists, create, set, get. A
    // failed get gives empty text.
    return {WinReg::KeyExists(path) ? "true" : "false", WinReg::CreateKey(path) ? "true" : "false",
            WinReg::SetStringValue(path, "Lang", "TH") ? "true" : "false",
            WinReg::GetStringValue(path, "Lang")};
}

// Each malformed path fails all four calls with one Incorrect Format message per call before the
// store is reached, so the store sees no call and no hive file is made.
TEST_F(WinRegTest, MalformedPathsAreReportedAndReachNoRegistry) {
    const std::string paths[] = {
        AccountKey + "\\",
        "hkey_current_user\\Software\\Kavenda\\Account",
        "Software\\Kavenda\\Account",
        "HKEY",
        "",
        "HKEY_\\",
    };
    const auto store = UseCountingStore();
    for (const std::string& path : paths) {
        messages.clear();
        titles.clear();
        EXPECT_EQ(RunAll(path), (std::vector<std::string>{"false", "false", "false", ""})) << path;
        const std::string message = "Incorrect Format:\n\n" + path;
        EXPECT_EQ(messages, std::vector<std::string>(4, message)) << path;
        // The program's one message box, under the application's title.
        EXPECT_EQ(titles, std::vector<std::string>(4, "Tarnbeck")) << path;
    }
    EXPECT_EQ(store->calls, 0);
    EXPECT_FALSE(QFileInfo::exists(ws.hivePath()));
}

// A path shaped like a root but naming none fails without any message, unlike a malformed one.
// Root names must match exactly, so mixed case or extra letters count as unknown.
TEST_F(WinRegTest, UnknownRootNamesFailSilentlyWithoutARegistryCall) {
    const auto store = UseCountingStore();
    for (const std::string path : {"HKEY_NOWHERE\\Software", "HKEY_Current_User\\Software",
                                   "HKEY_CURRENT_USER_X", "HKEY_CURRENT_USERS\\Software"}) {
        EXPECT_EQ(RunAll(path), (std::vector<std::string>{"false", "false", "false", ""})) << path;
    }
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(store->calls, 0);
}

// The bare roots exist even without a hive file. A missing key gives result 2, and its value reads
// as empty text.
TEST_F(WinRegTest, FirstRunCreatesTheKeyAndItsValues) {
    EXPECT_TRUE(WinReg::KeyExists("HKEY_CURRENT_USER"));  // the root key itself
    EXPECT_TRUE(WinReg::KeyExists("HKEY_LOCAL_MACHINE"));
    EXPECT_FALSE(WinReg::KeyExists(AccountKey));
    EXPECT_EQ(WinReg::LastRegistryResult(), 2);
    EXPECT_EQ(WinReg::GetStringValue(AccountKey, "Lang"), "");

    EXPECT_TRUE(WinReg::CreateKey(AccountKey));
    EXPECT_TRUE(WinReg::KeyExists(AccountKey));
    EXPECT_TRUE(WinReg::KeyExists("HKEY_CURRENT_USER\\Software\\Kavenda"));
    EXPECT_TRUE(WinReg::SetStringValue(AccountKey, "Lang", "TH"));
    EXPECT_TRUE(WinReg::SetStringValue(AccountKey, "Company", "01"));
    EXPECT_EQ(WinReg::GetStringValue(AccountKey, "Lang"), "TH");

    // Creating it again leaves its values alone.
    const QByteArray before = HiveBytes();
    EXPECT_TRUE(WinReg::CreateKey(AccountKey));
    EXPECT_EQ(HiveBytes(), before);
    EXPECT_EQ(WinReg::GetStringValue(AccountKey, "Company"), "01");

    // Names in other letter case reach the same key and value; the root name can't vary.
    EXPECT_EQ(WinReg::GetStringValue("HKEY_CURRENT_USER\\SOFTWARE\\kavenda\\ACCOUNT", "lang"),
              "TH");
    EXPECT_TRUE(
        WinReg::SetStringValue("HKEY_CURRENT_USER\\software\\Kavenda\\account", "LANG", "EN"));
    EXPECT_EQ(WinReg::GetStringValue(AccountKey, "Lang"), "EN");
    EXPECT_TRUE(messages.empty());
}

TEST_F(WinRegTest, MissingValuesAndKeysReadAsEmptyTextSilently) {
    ASSERT_TRUE(WinReg::CreateKey(AccountKey));
    EXPECT_EQ(WinReg::GetStringValue(AccountKey, "Common"), "");
    EXPECT_EQ(WinReg::LastRegistryResult(), 2);
    EXPECT_EQ(WinReg::GetStringValue(AccountKey + "\\Missing", "Common"), "");
    EXPECT_EQ(WinReg::LastRegistryResult(), 2);
    // SetStringValue does not create a missing key; only CreateKey and CreateKeyWithValues make
    // keys.
    EXPECT_FALSE(WinReg::SetStringValue(AccountKey + "\\Missing", "Common", "x"));
    EXPECT_EQ(WinReg::LastRegistryResult(), 2);
    EXPECT_TRUE(messages.empty());
}

// Texts up to 254 code-page bytes must read back unchanged with result 0. The Thai case is 254
// bytes in the code page but 762 in UTF-8, so the limit is counted after conversion.
TEST_F(WinRegTest, WrittenTextReadsBackUnchanged) {
    ASSERT_TRUE(WinReg::CreateKey(AccountKey));
    const std::string texts[] = {
        "TH",
        "",
        "  leading spaces",
        "trailing spaces  ",
        "  both  ",
        " ",
        "ฐานข้อมูล",
        "C:\\Program Files\\Kavenda\\",
        "say \"hi\"",
        "€ … “” – — • ฿",
        "tab\there",
        std::string(254, 'a'),
        [] {
            std::string thai;
            for (int i = 0; i < 254; ++i) {
                thai += "ก";  // one byte in the code page, three in UTF-8
            }
            return thai;
        }(),
    };
    for (const std::string& text : texts) {
        ASSERT_TRUE(WinReg::SetStringValue(AccountKey, "Server", text)) << text;
        EXPECT_EQ(WinReg::GetStringValue(AccountKey, "Server"), text);
        EXPECT_EQ(WinReg::LastRegistryResult(), 0);
    }
}

// At 255 code-page bytes or more, the write still succeeds, but the read gets result 234 and
// returns empty text rather than a cut text. 255 Thai letters, at 765 UTF-8 bytes, hit the same
// limit.
TEST_F(WinRegTest, TextOf255BytesIsStoredButReadsAsEmptyWithMoreData) {
    ASSERT_TRUE(WinReg::CreateKey(AccountKey));
    std::string thai;
    for (int i = 0; i < 255; ++i) {
        thai += "ข";
    }
    for (const std::string& text : {std::string(255, 'a'), thai, std::string(1000, 'b')}) {
        EXPECT_TRUE(WinReg::SetStringValue(AccountKey, "Server", text));
        EXPECT_EQ(WinReg::GetStringValue(AccountKey, "Server"), "");
        EXPECT_EQ(WinReg::LastRegistryResult(), 234);
    }
    EXPECT_TRUE(messages.empty());
}

// A character with no code-page form fails with 87, whether it is in the data, a value name, a key
// path or a new key's value. The hive file stays byte-identical and the old Server value survives.
TEST_F(WinRegTest, TextOutsideTheCodePageIsRefusedNeverStoredAsQuestionMarks) {
    ASSERT_TRUE(WinReg::CreateKey(AccountKey));
    ASSERT_TRUE(WinReg::SetStringValue(AccountKey, "Server", "pc1"));
    const QByteArray before = HiveBytes();
    struct Case {
        const char* what;
        std::function<bool()> write;
    };
    const Case cases[] = {
        {"data", [] { return WinReg::SetStringValue(AccountKey, "Server", "Zo\u00eb-SRV"); }},
        {"data, CJK", [] { return WinReg::SetStringValue(AccountKey, "Server", "pc-日本"); }},
        {"value name", [] { return WinReg::SetStringValue(AccountKey, "Zo\u00eb", "x"); }},
        {"key path", [] { return WinReg::CreateKey(AccountKey + "\\Zo\u00eb"); }},
        {"a new key's value",
         [] {
             return WinReg::CreateKeyWithValues(AccountKey + "\\New", {{"Common", "/\u00e9"}});
         }},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.write()) << c.what;
        EXPECT_EQ(WinReg::LastRegistryResult(), 87) << c.what;
        EXPECT_EQ(HiveBytes(), before) << c.what;
    }
    EXPECT_EQ(WinReg::GetStringValue(AccountKey, "Server"), "pc1");
    // Thai text is what the code page is for: it is stored and read back unchanged.
    EXPECT_TRUE(WinReg::SetStringValue(AccountKey, "Server", "SRV-ไทย"));
    EXPECT_EQ(WinReg::GetStringValue(AccountKey, "Server"), "SRV-ไทย");
}

// The key and all its values take one store call. Called on an existing key, only the named values
// change.
TEST_F(WinRegTest, CreateKeyWithValuesLaysDownTheKeyInOneWriteOfTheHive) {
    auto store = UseCountingStore();
    ASSERT_TRUE(WinReg::CreateKeyWithValues(AccountKey, {{"Lang", "TH"}, {"Server", "pc1"}}));
    EXPECT_EQ(store->calls, 1);  // one call of the store, which replaces the file once
    EXPECT_EQ(WinReg::GetStringValue(AccountKey, "Lang"), "TH");
    EXPECT_EQ(WinReg::GetStringValue(AccountKey, "Server"), "pc1");
    // A key that is there keeps its other values; the given ones are replaced.
    ASSERT_TRUE(WinReg::SetStringValue(AccountKey, "Common", "/srv"));
    ASSERT_TRUE(WinReg::CreateKeyWithValues(AccountKey, {{"Lang", "EN"}}));
    EXPECT_EQ(WinReg::GetStringValue(AccountKey, "Lang"), "EN");
    EXPECT_EQ(WinReg::GetStringValue(AccountKey, "Common"), "/srv");
    // The store must show no key left open after the single call and the later ones.
    EXPECT_EQ(store->inner.OpenKeyCount(), 0u);
}

// Texts with line breaks or NUL are stored as the registry stores them (see the registry's
// contract); a value's name goes on a line of its own in the hive, so such a name is refused.
TEST_F(WinRegTest, NamesTheHiveCannotHoldAreRefusedAndTheOldValueKept) {
    ASSERT_TRUE(WinReg::CreateKey(AccountKey));
    ASSERT_TRUE(WinReg::SetStringValue(AccountKey, "Server", "pc1"));
    const QByteArray before = HiveBytes();
    for (const std::string& name :
         {std::string("Ser\nver"), std::string("Ser\r"), std::string("Ser\0ver", 7)}) {
        EXPECT_FALSE(WinReg::SetStringValue(AccountKey, name, "x"));
        EXPECT_EQ(WinReg::LastRegistryResult(), 87);
    }
    EXPECT_EQ(HiveBytes(), before);
    EXPECT_EQ(WinReg::GetStringValue(AccountKey, "Server"), "pc1");
}

// The hive's last line has an unclosed quote, so it fails to parse. Every call then gives 1015,
// reads give empty text, no message appears, and the file is never rewritten.
TEST_F(WinRegTest, ACorruptHiveFailsEveryOperationAndStaysByteForByte) {
    const QByteArray corrupt("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n\"Lang\"=\"TH\n");
    ws.writeFile(QStringLiteral("registry.reg"), corrupt);
    EXPECT_FALSE(WinReg::KeyExists(AccountKey));
    EXPECT_EQ(WinReg::LastRegistryResult(), 1015);
    EXPECT_FALSE(WinReg::CreateKey(AccountKey));
    EXPECT_EQ(WinReg::LastRegistryResult(), 1015);
    EXPECT_FALSE(WinReg::SetStringValue("HKEY_CURRENT_USER\\Software", "Lang", "EN"));
    EXPECT_EQ(WinReg::LastRegistryResult(), 1015);
    EXPECT_EQ(WinReg::GetStringValue("HKEY_CURRENT_USER\\Software", "Lang"), "");
    EXPECT_EQ(WinReg::LastRegistryResult(), 1015);
    EXPECT_EQ(HiveBytes(), corrupt);
    EXPECT_TRUE(messages.empty());
}

TEST_F(WinRegTest, FailuresAreShownOnlyWhileShowRegistryErrorsIsOn) {
    ASSERT_TRUE(WinReg::CreateKey(AccountKey));
    // 300 bytes is past the read limit, so reading Long fails with 234 once errors are shown.
    ASSERT_TRUE(WinReg::SetStringValue(AccountKey, "Long", std::string(300, 'x')));
    const auto failures = [] {
        WinReg::GetStringValue(AccountKey, "Missing");             // value: 2
        WinReg::GetStringValue(AccountKey + "\\Missing", "Lang");  // key: 2
        WinReg::SetStringValue(AccountKey + "\\Missing", "Lang", "TH");
        WinReg::SetStringValue(AccountKey, "La\nng", "TH");  // 87
        WinReg::GetStringValue(AccountKey, "Long");          // 234
        WinReg::KeyExists(AccountKey + "\\Missing");         // never shown
        WinReg::CreateKey("HKEY_CURRENT_USER\\a\nb");        // never shown
    };
    // Showing errors is off here, so none of these failures may produce a message.
    failures();
    EXPECT_TRUE(messages.empty());

    WinReg::SetShowRegistryErrors(true);
    failures();
    // Five of the seven failures are shown; KeyExists and CreateKey stay silent even with showing
    // on.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Bad Key Name", "Bad Key Name", "Bad Key Name", "Invalid Parameter",
                            "There is more data than the buffer has been allocated to hold."}));
}

// After every call, whether it succeeds or fails, the inner store must report no open keys; the
// cases include a missing key, a refused text and an over-long read.
TEST_F(WinRegTest, EveryOpenedKeyIsClosedOnSuccessAndFailure) {
    const auto store = UseCountingStore();
    ASSERT_TRUE(WinReg::CreateKey(AccountKey));
    ASSERT_TRUE(WinReg::SetStringValue(AccountKey, "Long", std::string(300, 'x')));
    const std::function<void()> operations[] = {
        [] { WinReg::KeyExists(AccountKey); },
        [] { WinReg::KeyExists(AccountKey + "\\Missing"); },
        [] { WinReg::CreateKey(AccountKey + "\\Sub"); },
        [] { WinReg::SetStringValue(AccountKey, "Lang", "TH"); },
        [] { WinReg::SetStringValue(AccountKey, "Lang", "a\nb"); },
        [] { WinReg::GetStringValue(AccountKey, "Lang"); },
        [] { WinReg::GetStringValue(AccountKey, "Missing"); },
        [] { WinReg::GetStringValue(AccountKey, "Long"); },
    };
    for (const auto& operation : operations) {
        operation();
        EXPECT_EQ(store->inner.OpenKeyCount(), 0u);
    }
}

// A read stops at the first NUL within the reported size. Code-page bytes come back as UTF-8, a
// value without a terminator is taken whole, and size 0 gives empty text.
TEST_F(WinRegTest, ReadTextEndsAtTheFirstNulAndAnEmptyValueIsEmpty) {
    struct Case {
        std::string bytes;
        std::uint32_t count;
        std::string expected;
    };
    const Case cases[] = {
        {std::string("ab\0cd\0", 6), 6, "ab"},
        {std::string("\xA1\xD2\xC3\0", 4), 4, "การ"},
        {std::string("  x  \0", 6), 6, "  x  "},
        {std::string("raw"), 3, "raw"},  // a value stored without its terminator
        {std::string(), 0, ""},
    };
    for (const Case& c : cases) {
        // Each case gets a new FixedValueStore; TearDown puts the file store back.
        WinReg::UseStore(std::make_shared<FixedValueStore>(c.bytes, c.count));
        EXPECT_EQ(WinReg::GetStringValue(AccountKey, "v"), c.expected);
    }
}

// Several codes share one text. An unknown code follows the label with two spaces and a sign
// place, a space for zero or more and a minus otherwise. So 1014 gets three spaces and -5 two, and
// the lowest 32-bit value prints in full.
TEST_F(WinRegTest, ErrorTexts) {
    const std::pair<std::int32_t, std::string> cases[] = {
        {2, "Bad Key Name"},
        {1010, "Bad Key Name"},
        {4, "Can't Read Key"},
        {1012, "Can't Read Key"},
        {5, "Access to this key is denied"},
        {8, "Out of memory"},
        {14, "Out of memory"},
        {87, "Invalid Parameter"},
        {234, "There is more data than the buffer has been allocated to hold."},
        {1009, "The Registry Database is corrupt!"},
        {1015, "The Registry Database is corrupt!"},
        {1011, "Can't Open Key"},
        {1013, "Can't Write Key"},
        {1014, "Undefined Error Code:   1014"},
        {0, "Undefined Error Code:   0"},
        {-5, "Undefined Error Code:  -5"},
        {-2147483647 - 1, "Undefined Error Code:  -2147483648"},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(WinReg::RegistryErrorText(code), text) << code;
    }
}

// While the inner TempWorkspace lives it points TARNBECK_REGISTRY at its own hive, and the default
// store follows the variable. So the key is missing there and gets created in the other file, and
// once the inner workspace is gone the first hive's value is found again.
TEST_F(WinRegTest, TheDefaultStoreFollowsTheHiveOfTheEnvironment) {
    ASSERT_TRUE(WinReg::CreateKey(AccountKey));
    ASSERT_TRUE(WinReg::SetStringValue(AccountKey, "Lang", "TH"));
    {
        testing::TempWorkspace other;  // points TARNBECK_REGISTRY elsewhere while it lives
        EXPECT_FALSE(WinReg::KeyExists(AccountKey));
        EXPECT_TRUE(WinReg::CreateKey(AccountKey));
        EXPECT_TRUE(QFileInfo::exists(other.hivePath()));
    }
    EXPECT_EQ(WinReg::GetStringValue(AccountKey, "Lang"), "TH");
}

// A non-empty TARNBECK_REGISTRY is used as it is. Otherwise an absolute XDG_CONFIG_HOME gets
// kavenda/registry.reg under it. An empty, relative or unset one falls back to
// HOME/.config/kavenda/registry.reg.
TEST(RegistryHivePath, ComesFromTheEnvironment) {
    struct Case {
        const char* registry;
        const char* xdg;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/x/hive.reg", "/cfg", "/home/u", "/x/hive.reg"},
        {"", "/cfg", "/home/u", "/cfg/kavenda/registry.reg"},
        {nullptr, "/cfg", "/home/u", "/cfg/kavenda/registry.reg"},
        {nullptr, "relative/cfg", "/home/u", "/home/u/.config/kavenda/registry.reg"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/kavenda/registry.reg"},
        {nullptr, "", "/home/u", "/home/u/.config/kavenda/registry.reg"},
    };
    const auto save = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto put = [](const char* name, const char* value) {
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    };
    // The three variables are saved first and restored at the end, and unset again if they were
    // unset, so later tests see the environment they started with.
    const char* names[] = {"TARNBECK_REGISTRY", "XDG_CONFIG_HOME", "HOME"};
    std::optional<std::string> saved[3];
    for (int i = 0; i < 3; ++i) {
        saved[i] = save(names[i]);
    }
    for (const Case& c : cases) {
        put(names[0], c.registry);
        put(names[1], c.xdg);
        put(names[2], c.home);
        EXPECT_EQ(RegistryHivePathFromEnvironment(), c.expected);
    }
    for (int i = 0; i < 3; ++i) {
        put(names[i], saved[i] ? saved[i]->c_str() : nullptr);
    }
}

}  // namespace
}  // namespace tarnbeck
