/*
 * Runs a table of registry cases against the store that MakeRegistryUnderTest builds. Each case
 * drives a Session, which makes raw store calls (CreateKey, OpenKey, SetStringValue, QueryValue,
 * CloseKey) and WinReg module calls on that same store. Every call appends its result code and any
 * returned bytes to a transcript string. The test compares that string with the case's expected
 * text and checks that no key handle is left open. WinReg::UseStore points the module at the
 * case's store before the case runs and is reset to nullptr after it.
 */
#include "tests/platform/RegistryContract.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/WinReg.h"

namespace tarnbeck::testing {
namespace {

// These local names mirror the Windows API, and the type numbers are the standard Windows registry
// type codes, so the cases read like real RegCreateKeyEx/RegQueryValueEx calls.
constexpr RegHandle HKCU = HKEY_CURRENT_USER_HANDLE;
constexpr std::uint32_t KEY_READ = KEY_READ_ACCESS;
constexpr std::uint32_t KEY_WRITE = KEY_WRITE_ACCESS;
constexpr std::uint32_t REG_EXPAND_SZ = 2;
constexpr std::uint32_t REG_BINARY = 3;
constexpr std::uint32_t REG_DWORD = 4;
constexpr std::uint32_t REG_MULTI_SZ = 7;

// kAccount is relative to HKCU, as raw store calls take it. kAccountKey is the same key as a full
// path with its root name, the form the WinReg module parses.
const std::string kAccount = "Software\\Kavenda\\Account";
const std::string kAccountKey = "HKEY_CURRENT_USER\\Software\\Kavenda\\Account";

// Bytes as a transcript shows them: printable ASCII as it is, other bytes as \xNN (UTF-8
// text kept as it is when `utf8`), a run of eight or more equal bytes as {byte*count}.
std::string Shown(std::string_view bytes, bool utf8 = false) {
    // When utf8 is set, every byte of 0x80 or more is kept raw, so UTF-8 text stays readable while
    // control bytes such as a newline still become \x0a.
    const auto one = [utf8](char c) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 0x20 && u < 0x7F) || (utf8 && u >= 0x80)) {
            return std::string(1, c);
        }
        char hex[8];
        // "\x" plus two hex digits plus the NUL needs 5 bytes, so 8 is enough.
        std::snprintf(hex, sizeof hex, "\\x%02x", u);
        return std::string(hex);
    };
    std::string out;
    // A run is counted before it is printed. For example, 254 'x' bytes followed by a NUL give
    // "{x*254}\x00", while seven equal bytes stay spelled out.
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t run = 1;
        while (i + run < bytes.size() && bytes[i + run] == bytes[i]) {
            ++run;
        }
        if (run >= 8) {
            out += "{" + one(bytes[i]) + "*" + std::to_string(run) + "}";
        } else {
            for (std::size_t k = 0; k < run; ++k) {
                out += one(bytes[i]);
            }
        }
        i += run;
    }
    return out;
}

// The calls of one case. Each call adds its results to a transcript, which the table
// compares with what the registry answers: the same text for every store.
class Session {
  public:
    // The store reference is taken once. Raw calls go to it, and registry_ stays reachable for
    // helpers such as PutValue and RemoveKavendaKey.
    explicit Session(RegistryUnderTest& registry) : registry_(registry), store_(registry.Store()) {}

    const std::string& Transcript() const { return transcript_; }
    RegistryUnderTest& Registry() { return registry_; }

    // --- The store's calls, as WinReg makes them.

    void Create(const std::string& subKey) {
        // Only the result code enters the transcript. The handle is closed at once on success, so
        // the final OpenKeyCount check stays at zero.
        RegHandle key = 0;
        const std::int32_t rc = store_.CreateKey(HKCU, subKey, key);
        Add("create=" + std::to_string(rc));
        if (rc == 0) {
            store_.CloseKey(key);
        }
    }
    void Open(const std::string& subKey, std::uint32_t access = KEY_READ) {
        // Handle logs "open=rc"; the key is closed right away, so the open is only a probe.
        const RegHandle key = Handle(subKey, access);
        if (key != 0) {
            store_.CloseKey(key);
        }
    }
    // Creates the key when missing and sets the value through its handle.
    void Set(const std::string& subKey, const std::string& name, const std::string& data) {
        RegHandle key = 0;
        const std::int32_t rc = store_.CreateKey(HKCU, subKey, key);
        if (rc != 0) {
            // The "set:create=" prefix tells a failed create apart from a failed set in the
            // transcript.
            Add("set:create=" + std::to_string(rc));
            return;
        }
        Add("set=" + std::to_string(store_.SetStringValue(key, name, data)));
        store_.CloseKey(key);
    }
    // The default capacity of 255 is the same read buffer size that the module results in
    // ReadsThroughTheReadBufferOf255Bytes show.
    void Query(const std::string& subKey, const std::string& name, std::uint32_t capacity = 255) {
        RegHandle key = 0;
        const std::int32_t rc = store_.OpenKey(HKCU, subKey, KEY_READ, key);
        if (rc != 0) {
            Add("query:open=" + std::to_string(rc));
            return;
        }
        QueryOn(key, name, capacity);
        store_.CloseKey(key);
    }

    // Opens a key and keeps it open; 0 when the open failed.
    RegHandle Handle(const std::string& subKey, std::uint32_t access) {
        RegHandle key = 0;
        const std::int32_t rc = store_.OpenKey(HKCU, subKey, access, key);
        Add("open=" + std::to_string(rc));
        return rc == 0 ? key : 0;
    }
    // The parent is an open handle, not HKCU, so the sub-key path is resolved below it.
    RegHandle CreateBelow(RegHandle parent, const std::string& subKey) {
        RegHandle key = 0;
        const std::int32_t rc = store_.CreateKey(parent, subKey, key);
        Add("create=" + std::to_string(rc));
        return rc == 0 ? key : 0;
    }
    void SetOn(RegHandle key, const std::string& name, const std::string& data) {
        Add("set=" + std::to_string(store_.SetStringValue(key, name, data)));
    }
    // The bytes are shown only when the call succeeded: after 234 Windows leaves the
    // buffer's contents undefined, so nothing may be read from it.
    void QueryOn(RegHandle key, const std::string& name, std::uint32_t capacity = 255) {
        // size goes in as the capacity and comes back as the byte count, including the NUL. On 234
        // it is the size needed: 255 'x' plus the NUL gives 256.
        std::string buffer(capacity, ' ');
        std::uint32_t size = capacity;
        const std::int32_t rc = store_.QueryValue(key, name, buffer, size);
        std::string entry = "query=" + std::to_string(rc);
        if (rc == 0 || rc == 234) {
            entry += " size=" + std::to_string(size);
        }
        if (rc == 0) {
            // Only the first size bytes are shown, so the space filler past the value never enters
            // the transcript.
            entry += " [" + Shown(std::string_view(buffer).substr(0, size)) + "]";
        }
        Add(entry);
    }
    // The result of the close itself is logged, so closing a handle twice or closing a made-up
    // number shows 6.
    void Close(RegHandle key) { Add("close=" + std::to_string(store_.CloseKey(key))); }

    // --- The registry module's operations, on the same store.

    void Exists(const std::string& path) {
        // LastRegistryResult, read right after the call, shows the code the module got, e.g. 2 for
        // a missing key.
        const bool exists = WinReg::KeyExists(path);
        Add("exists=" + std::to_string(exists) + " (" + LastResult() + ")");
    }
    // For paths the module refuses before any registry call: the last result is then the
    // previous call's and tells nothing.
    void ExistsRefused(const std::string& path) {
        Add("exists=" + std::to_string(WinReg::KeyExists(path)));
    }
    void Get(const std::string& path, const std::string& name) {
        // Shown runs with utf8 because the module returns UTF-8 text.
        const std::string text = WinReg::GetStringValue(path, name);
        Add("get=[" + Shown(text, true) + "] (" + LastResult() + ")");
    }
    void Put(const std::string& path, const std::string& name, const std::string& data) {
        const bool stored = WinReg::SetStringValue(path, name, data);
        Add("put=" + std::to_string(stored) + " (" + LastResult() + ")");
    }
    void MakeKey(const std::string& path) {
        const bool made = WinReg::CreateKey(path);
        Add("createkey=" + std::to_string(made) + " (" + LastResult() + ")");
    }
    void CreateWith(const std::string& path,
                    const std::vector<std::pair<std::string, std::string>>& values) {
        const bool made = WinReg::CreateKeyWithValues(path, values);
        Add("created=" + std::to_string(made) + " (" + LastResult() + ")");
    }

  private:
    static std::string LastResult() { return std::to_string(WinReg::LastRegistryResult()); }
    void Add(const std::string& entry) {
        // Entries are joined by " | " with no leading separator, the form the expected strings
        // use.
        transcript_ += transcript_.empty() ? entry : " | " + entry;
    }

    // These are references: the Session must not outlive the RegistryUnderTest it was built from.
    RegistryUnderTest& registry_;
    RegistryStore& store_;
    std::string transcript_;
};

struct Case {
    const char* name;
    // The captureless lambdas in the table convert to this function pointer, which lets kCases be
    // a constant array.
    void (*run)(Session&);
    // What Windows answers, by its documentation (and Wine with it, in every case here).
    const char* expected;
};

const Case kCases[] = {
    {"FirstRunLaysDownTheAccountKeyWithItsValues",
     [](Session& s) {
         // The first check gives 2 because the key does not exist before CreateKeyWithValues.
         s.Exists(kAccountKey);
         s.CreateWith(kAccountKey, {{"Default", "&H00FFFFFF"},
                                    {"Company", "01"},
                                    {"Application", "C:\\Kavenda"},
                                    {"Lang", "TH"},
                                    {"Server", "PC-01"},
                                    {"Common", "C:\\Kavenda"}});
         s.Exists(kAccountKey);
         s.Get(kAccountKey, "Company");
         s.Get(kAccountKey, "Common");
         // The raw query counts the terminating NUL: five characters give size=6.
         s.Query(kAccount, "Server");
     },
     "exists=0 (2) | created=1 (0) | exists=1 (0) | get=[01] (0) | get=[C:\\Kavenda] (0) | "
     "query=0 size=6 [PC-01\\x00]"},

    {"FirstRunOneValueAtATime",
     [](Session& s) {
         s.MakeKey(kAccountKey);
         s.Put(kAccountKey, "Lang", "TH");
         s.Get(kAccountKey, "Lang");
         s.Put(kAccountKey, "Lang", "EN");
         s.Get(kAccountKey, "Lang");
     },
     "createkey=1 (0) | put=1 (0) | get=[TH] (0) | put=1 (0) | get=[EN] (0)"},

    {"CreatingAKeyMakesEveryKeyAboveItAndKeepsWhatIsThere",
     [](Session& s) {
         // Creating the key also creates its parent key, as the open of Software\Kavenda shows.
         // Creating the existing key again returns 0 and keeps Lang.
         s.Create(kAccount);
         s.Open("Software\\Kavenda");
         s.Open(kAccount, KEY_WRITE);
         s.Set(kAccount, "Lang", "TH");
         s.Create(kAccount);
         s.Query(kAccount, "Lang");
     },
     "create=0 | open=0 | open=0 | set=0 | create=0 | query=0 size=3 [TH\\x00]"},

    {"NamesDifferingOnlyInCaseAreTheSame",
     [](Session& s) {
         s.Set(kAccount, "Lang", "TH");
         // The upper-case names reach the same key and value, so EN overwrites TH and the
         // lower-case query reads it.
         s.Set("SOFTWARE\\KAVENDA\\ACCOUNT", "LANG", "EN");
         s.Query("software\\kavenda\\account", "lang");
         s.Get("HKEY_CURRENT_USER\\SOFTWARE\\kavenda\\Account", "LaNg");
     },
     "set=0 | set=0 | query=0 size=3 [EN\\x00] | get=[EN] (0)"},

    {"AMissingKeyAndAMissingValue",
     [](Session& s) {
         s.Open("Software\\Kavenda\\Nowhere");
         // A path whose middle part is missing gives the same 2 as a missing last part.
         s.Open("Software\\Nowhere\\Deeper");
         s.Exists("HKEY_CURRENT_USER\\Software\\Kavenda\\Nowhere");
         s.Get("HKEY_CURRENT_USER\\Software\\Kavenda\\Nowhere", "Lang");
         s.Set(kAccount, "Lang", "TH");
         // A missing value gives query=2 with no size or bytes logged.
         s.Query(kAccount, "Missing");
         s.Get(kAccountKey, "Missing");
     },
     "open=2 | open=2 | exists=0 (2) | get=[] (2) | set=0 | query=2 | get=[] (2)"},

    {"ReadsThroughTheReadBufferOf255Bytes",
     [](Session& s) {
         // 254 characters plus the NUL fit in 255 bytes. 255 characters need 256, so the store
         // answers 234 and the module returns an empty text with 234 as its last result.
         for (const std::size_t length : {254u, 255u, 300u}) {
             s.Set(kAccount, "Long", std::string(length, 'x'));
             s.Query(kAccount, "Long");
             s.Get(kAccountKey, "Long");
         }
     },
     "set=0 | query=0 size=255 [{x*254}\\x00] | get=[{x*254}] (0) | "
     "set=0 | query=234 size=256 | get=[] (234) | "
     "set=0 | query=234 size=301 | get=[] (234)"},

    {"ABufferThatJustFits",
     [](Session& s) {
         s.Set(kAccount, "v", "12345");
         // Five characters need 6 bytes, so a capacity of 5 or 0 gives 234 with size=6.
         s.Query(kAccount, "v", 6);
         s.Query(kAccount, "v", 5);
         s.Query(kAccount, "v", 0);
     },
     "set=0 | query=0 size=6 [12345\\x00] | query=234 size=6 | query=234 size=6"},

    {"AnEmptyKeyExists",
     [](Session& s) {
         s.Create("Software\\Kavenda\\Empty");
         s.Open("Software\\Kavenda\\Empty");
         s.Exists("HKEY_CURRENT_USER\\Software\\Kavenda\\Empty");
         // Querying the unnamed value of an empty key gives 2; the key exists even though it holds
         // no values.
         s.Query("Software\\Kavenda\\Empty", "");
         s.Get("HKEY_CURRENT_USER\\Software\\Kavenda\\Empty", "Lang");
     },
     "create=0 | open=0 | exists=1 (0) | query=2 | get=[] (2)"},

    {"AnEmptyTextAndTheUnnamedValue",
     [](Session& s) {
         // An empty text is stored as a single NUL (size=1), and the unnamed value "" can be set
         // and read like any other.
         s.Set(kAccount, "Empty", "");
         s.Query(kAccount, "Empty");
         s.Get(kAccountKey, "Empty");
         s.Set(kAccount, "", "unnamed");
         s.Query(kAccount, "");
         s.Get(kAccountKey, "");
     },
     "set=0 | query=0 size=1 [\\x00] | get=[] (0) | set=0 | query=0 size=8 [unnamed\\x00] | "
     "get=[unnamed] (0)"},

    {"ValuesOfOtherTypesReadAsTheirBytes",
     [](Session& s) {
         s.Create(kAccount);
         // PutValue writes raw bytes with a type code. The DWORD 42 in little-endian order shows
         // as "*\x00\x00\x00", and the module stops at the first NUL.
         s.Registry().PutValue(kAccount, "Count", REG_DWORD, std::string("\x2a\0\0\0", 4));
         s.Registry().PutValue(kAccount, "Path", REG_EXPAND_SZ,
                               std::string("%SystemRoot%\\x\0", 15));
         // For the multi-string value the module returns only "a", the text before the first NUL.
         s.Registry().PutValue(kAccount, "List", REG_MULTI_SZ, std::string("a\0bc\0\0", 6));
         s.Registry().PutValue(kAccount, "Blob", REG_BINARY, "\x01\x02\x03");
         s.Query(kAccount, "Count");
         s.Get(kAccountKey, "Count");
         s.Query(kAccount, "Path");
         s.Get(kAccountKey, "Path");
         s.Query(kAccount, "List");
         s.Get(kAccountKey, "List");
         s.Query(kAccount, "Blob");
     },
     "create=0 | query=0 size=4 [*\\x00\\x00\\x00] | get=[*] (0) | "
     "query=0 size=15 [%SystemRoot%\\x\\x00] | get=[%SystemRoot%\\x] (0) | "
     "query=0 size=6 [a\\x00bc\\x00\\x00] | get=[a] (0) | query=0 size=3 [\\x01\\x02\\x03]"},

    {"ThaiTextCrossesInTheCodePage",
     [](Session& s) {
         // "การ" = "ทดสอบ" in Windows-874 bytes, through the store.
         s.Set(kAccount, "\xA1\xD2\xC3", "\xB7\xB4\xCA\xCD\xBA");
         // The raw query returns the stored code-page bytes unchanged, with the NUL counted.
         s.Query(kAccount, "\xA1\xD2\xC3");
         // The key name differs in case, and a capacity of 5 for five bytes plus the NUL gives 234
         // with size=6.
         s.Query("Software\\Kavenda\\ACCOUNT", "\xA1\xD2\xC3", 5);
         // And through the module, which speaks UTF-8.
         s.Put(kAccountKey, "ภาษา", "ไทย ๑๒๓");
         s.Get(kAccountKey, "ภาษา");
         // The module reads the value written by the raw call as code-page bytes and returns it
         // converted to UTF-8.
         s.Get(kAccountKey, "การ");
         s.MakeKey("HKEY_CURRENT_USER\\Software\\Kavenda\\บัญชี");
         s.Exists("HKEY_CURRENT_USER\\Software\\Kavenda\\บัญชี");
         // Opening with the code-page bytes of the key name gives 0: the module created that same
         // key from its UTF-8 name.
         s.Open("Software\\Kavenda\\\xBA\xD1\xAD\xAA\xD5");
         // A character the code page has no byte for is refused, never stored as "?".
         s.Put(kAccountKey, "Server", "caf\xC3\xA9");
         s.Get(kAccountKey, "Server");
     },
     "set=0 | query=0 size=6 [\\xb7\\xb4\\xca\\xcd\\xba\\x00] | query=234 size=6 | "
     "put=1 (0) | get=[ไทย ๑๒๓] (0) | get=[ทดสอบ] (0) | createkey=1 (0) | exists=1 (0) | "
     "open=0 | put=0 (87) | get=[] (2)"},

    {"TextsWithLineBreaksAndNulAreStoredAsGiven",
     [](Session& s) {
         // Line breaks are stored without conversion: 15 characters plus the NUL give size=16.
         s.Set(kAccount, "Lines", "one\r\ntwo\nthree\r");
         s.Query(kAccount, "Lines");
         s.Get(kAccountKey, "Lines");
         // A NUL inside a text is stored too; the module reads up to the first one.
         s.Set(kAccount, "Nul", std::string("srv\0tail", 8));
         s.Query(kAccount, "Nul");
         s.Get(kAccountKey, "Nul");
         s.Put(kAccountKey, "Server", "ไทย\n๑");
         s.Get(kAccountKey, "Server");
         s.Set(kAccount, "Server", "back to one line");
         s.Get(kAccountKey, "Server");
     },
     "set=0 | query=0 size=16 [one\\x0d\\x0atwo\\x0athree\\x0d\\x00] | "
     "get=[one\\x0d\\x0atwo\\x0athree\\x0d] (0) | set=0 | query=0 size=9 [srv\\x00tail\\x00] | "
     "get=[srv] (0) | put=1 (0) | get=[ไทย\\x0a๑] (0) | set=0 | get=[back to one line] (0)"},

    {"RootNamesTheModuleAcceptsAndRefuses",
     [](Session& s) {
         // The module also accepts HKEY_PERFORMANCE_DATA and HKEY_DYN_DATA, which name
         // no keys of this kind (performance counters, and Windows 9x only).
         for (const char* root : {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                  "HKEY_USERS", "HKEY_CURRENT_CONFIG"}) {
             // Each root name alone, with no sub-key, exists.
             s.Exists(root);
         }
         // The value was never written under HKEY_LOCAL_MACHINE, so the read gives 2.
         s.Get("HKEY_LOCAL_MACHINE\\Software\\Kavenda\\Account", "Lang");
         for (const char* refused :
              {"HKEY_CURRENT_USERS", "HKEY_current_user", "HKEY_NOWHERE\\Software",
               "hkey_current_user\\Software", "HKEY_CURRENT_USER\\Software\\", "HKEY", ""}) {
             // The refused paths are a misspelled root, a lower-case root, an unknown root, a
             // trailing backslash, a bare "HKEY" and the empty string. All give false before any
             // registry call.
             s.ExistsRefused(refused);
         }
     },
     "exists=1 (0) | exists=1 (0) | exists=1 (0) | exists=1 (0) | exists=1 (0) | get=[] (2) | "
     "exists=0 | exists=0 | exists=0 | exists=0 | exists=0 | exists=0 | exists=0"},

    {"DoubledBackslashesInAPath",
     [](Session& s) {
         s.Set(kAccount, "Lang", "TH");
         // A sub-key that begins with a backslash is a bad path name (documented for
         // RegCreateKeyEx and answered the same by RegOpenKeyEx).
         s.Exists("HKEY_CURRENT_USER\\\\Software\\Kavenda\\Account");
         s.Open("\\Software");
         // Create with a leading backslash fails with 161 like Open does, so no key is made.
         s.Create("\\Software\\Kavenda\\Other");
         // Inside a path, repeated backslashes part names as one does: Windows accepts
         // trailing ones (the module never passes those) and treats inner ones alike.
         s.Get("HKEY_CURRENT_USER\\Software\\\\Kavenda\\Account", "Lang");
         s.Open("Software\\\\\\Kavenda\\Account");
     },
     "set=0 | exists=0 (161) | open=161 | create=161 | get=[TH] (0) | open=0"},

    {"HandlesKeepTheirAccessAndOpenRelativeKeys",
     [](Session& s) {
         s.Set(kAccount, "Lang", "TH");
         // Access stays with the handle. Setting through the read handle and querying through the
         // write handle both give 5, while the read handle still reads TH.
         const RegHandle reader = s.Handle(kAccount, KEY_READ);
         const RegHandle writer = s.Handle(kAccount, KEY_WRITE);
         s.SetOn(reader, "Lang", "EN");
         s.QueryOn(writer, "Lang");
         s.QueryOn(reader, "Lang");
         const RegHandle software = s.Handle("Software", KEY_READ);
         // The three levels below the open Software handle are created in one call.
         const RegHandle child = s.CreateBelow(software, "Kavenda\\Account\\Child");
         s.SetOn(child, "v", "1");
         s.QueryOn(child, "v");
         for (const RegHandle key : {reader, writer, software, child}) {
             s.Close(key);
         }
         // The handle was already closed in the loop, so it gives 6, the same as an arbitrary
         // number.
         s.Close(reader);
         s.Close(0x12344);
     },
     "set=0 | open=0 | open=0 | set=5 | query=5 | query=0 size=3 [TH\\x00] | open=0 | create=0 | "
     "set=0 | query=0 size=2 [1\\x00] | close=0 | close=0 | close=0 | close=0 | close=6 | "
     "close=6"},

    {"AKeyRemovedWhileOpen",
     [](Session& s) {
         s.Set(kAccount, "Lang", "TH");
         const RegHandle reader = s.Handle(kAccount, KEY_READ);
         const RegHandle writer = s.Handle(kAccount, KEY_WRITE);
         // The key is deleted while both handles are open. Calls through them then give 1018,
         // closing them still gives 0, and a fresh open finds nothing (2).
         s.Registry().RemoveKavendaKey();
         s.QueryOn(reader, "Lang");
         s.SetOn(writer, "Lang", "EN");
         s.Close(reader);
         s.Close(writer);
         s.Open(kAccount);
     },
     "set=0 | open=0 | open=0 | query=1018 | set=1018 | close=0 | close=0 | open=2"},
};

// Named in failure messages by its name.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class RegistryContract : public ::testing::TestWithParam<Case> {};

TEST_P(RegistryContract, Holds) {
    const Case& c = GetParam();
    const std::unique_ptr<RegistryUnderTest> registry = MakeRegistryUnderTest();
    // The module works on this store for the case (it owns nothing of it).
    WinReg::UseStore(std::shared_ptr<RegistryStore>(std::shared_ptr<void>(), &registry->Store()));
    Session session(*registry);
    c.run(session);
    // The reset comes before registry is destroyed at the end of the test, so the module keeps no
    // pointer into it.
    WinReg::UseStore(nullptr);
    EXPECT_EQ(session.Transcript(), c.expected);
    // Every handle a case opened, through the Session or directly, must have been closed.
    EXPECT_EQ(registry->OpenKeyCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Registry, RegistryContract, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& tested) {
                             // Each case's name becomes the test's suffix, e.g.
                             // Registry/RegistryContract.Holds/AKeyRemovedWhileOpen.
                             return std::string(tested.param.name);
                         });

}  // namespace
}  // namespace tarnbeck::testing
