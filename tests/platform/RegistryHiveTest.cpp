#include "RegistryHive.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace tarnbeck::reghive {
namespace {

// The hive's text after a parse, or "(refused)" when the parse fails.
std::string Reformat(const std::string& text) {
    Hive hive;
    return ParseHive(text, hive) ? SerializeHive(hive) : "(refused)";
}

TEST(RegistryHive, RefusesTextThatIsNoHive) {
    const char* const texts[] = {
        "garbage\n",
        "\n\nREGEDIT4\n",
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER]\n",
        "REGEDIT4\n\n\"v\"=\"before any section\"\n",
        "REGEDIT4\n\n[HKEY_NOWHERE\\Software]\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\\\Software]\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\]\n",
        "REGEDIT4\n\n[]\n",
        "REGEDIT4\n\n[-HKEY_CURRENT_USER\\Software]\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"v\"=\"C:\\Temp\"\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"v\"=\"unterminated\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"v\"=\"a\" trailing\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"v\"=-\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"v\"\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER]\nv=\"x\"\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"v\"=dword:123456789\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"v\"=dword:\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"v\"=hex:1,zz\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"v\"=hex:01,,02\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"v\"=hex(x):01\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"v\"=hex:01,\\\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"v\"=\"Latin-1 \xE9\"\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"v\"=\"overlong \xC0\xAF\"\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"v\"=\"surrogate \xED\xA0\x80\"\n",
    };
    for (const char* text : texts) {
        EXPECT_EQ(Reformat(text), "(refused)") << text;
    }
}

TEST(RegistryHive, ReadsWhatOtherWritersProduceAndWritesItInOneForm) {
    struct Case {
        const char* what;
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        {"empty text", "", "REGEDIT4\n"},
        {"header only", "REGEDIT4", "REGEDIT4\n"},
        {"byte order mark, CRLF, comments and blank lines",
         "\xEF\xBB\xBFREGEDIT4\r\n\r\n; by hand\r\n  [HKEY_USERS\\X]  \r\n\r\n\t\"a\" = "
         "\"b\"\t\r\n",
         "REGEDIT4\n\n[HKEY_USERS]\n\n[HKEY_USERS\\X]\n\"a\"=\"b\"\n"},
        {"keys above a section exist, roots in their fixed order",
         "REGEDIT4\n[HKEY_DYN_DATA]\n@=\"d\"\n[HKEY_CLASSES_ROOT\\A\\B]\n",
         "REGEDIT4\n\n[HKEY_CLASSES_ROOT]\n\n[HKEY_CLASSES_ROOT\\A]\n\n[HKEY_CLASSES_ROOT\\A\\B]\n"
         "\n[HKEY_DYN_DATA]\n@=\"d\"\n"},
        {"names match whatever their case and keep the first spelling",
         "REGEDIT4\n[hkey_current_user\\Software]\n\"Lang\"=\"TH\"\n"
         "[HKEY_CURRENT_USER\\SOFTWARE\\New]\n[HKEY_CURRENT_USER\\software]\n\"LANG\"=\"EN\"\n",
         "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\n[HKEY_CURRENT_USER\\Software]\n\"Lang\"=\"EN\"\n"
         "\n[HKEY_CURRENT_USER\\Software\\New]\n"},
        {"escapes, the unnamed value and Thai text",
         "REGEDIT4\n[HKEY_CURRENT_USER]\n\"P\\\\\\\"q\"=\"C:\\\\Data \\\"main\\\"\"\n@=\"\"\n"
         "\"การ\"=\"ทดสอบ\"\n",
         "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"P\\\\\\\"q\"=\"C:\\\\Data \\\"main\\\"\"\n@=\"\"\n"
         "\"การ\"=\"ทดสอบ\"\n"},
        {"dword and hex data, hex over several lines",
         "REGEDIT4\n[HKEY_CURRENT_USER]\n\"Count\"=dword:0000002A\n\"Short\"=dword:7\n"
         "\"Blob\"=hex:01,02,\\\n  FF\n\"Empty\"=hex:\n\"Multi\"=hex(7):61,00,00\n",
         "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"Count\"=dword:0000002a\n\"Short\"=dword:00000007\n"
         "\"Blob\"=hex:01,02,ff\n\"Empty\"=hex:\n\"Multi\"=hex(7):61,00,00\n"},
        {"a text value given as bytes stays bytes unless a quoted text can hold it",
         "REGEDIT4\n[HKEY_CURRENT_USER]\n\"Nul\"=hex(1):41,00,42,00\n\"Raw\"=hex(1):ff\n"
         "\"Plain\"=hex(1):41,42\n",
         "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"Nul\"=hex(1):41,00,42,00\n\"Raw\"=hex(1):ff\n"
         "\"Plain\"=\"AB\"\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Reformat(c.text), c.written) << c.what;
        // What was written reads back as itself.
        EXPECT_EQ(Reformat(c.written), c.written) << c.what;
    }
}

TEST(RegistryHive, KeepsTheTypeAndBytesOfEveryValue) {
    Hive hive;
    ASSERT_TRUE(
        ParseHive("REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Kavenda\\Account]\n"
                  "\"Lang\"=\"TH\"\n\"Count\"=dword:0000002a\n\"Blob\"=hex:01,02,\\\n ff\n"
                  "\"Multi\"=hex(7):61,00,00\n\"Lang\"=dword:00000001\n",
                  hive));
    const Key* account = hive.Find(HKEY_CURRENT_USER_HANDLE, {"SOFTWARE", "kavenda", "Account"});
    ASSERT_NE(account, nullptr);
    struct Expected {
        std::string name;
        std::uint32_t type;
        std::string data;
    };
    const Expected expected[] = {
        {"Lang", kRegDword, std::string("\x01\0\0\0", 4)},  // the later line wins
        {"Count", kRegDword, std::string("\x2a\0\0\0", 4)},
        {"Blob", kRegBinary, "\x01\x02\xff"},
        {"Multi", 7, std::string("a\0\0", 3)},
    };
    ASSERT_EQ(account->values.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(account->values[i].name, expected[i].name) << i;
        EXPECT_EQ(account->values[i].type, expected[i].type) << expected[i].name;
        EXPECT_EQ(account->values[i].data, expected[i].data) << expected[i].name;
    }
    EXPECT_EQ(hive.Find(HKEY_CURRENT_USER_HANDLE, {"Software", "None"}), nullptr);
    EXPECT_EQ(hive.Find(HKEY_LOCAL_MACHINE_HANDLE, {"Software"}), nullptr);
}

}  // namespace
}  // namespace tarnbeck::reghive
