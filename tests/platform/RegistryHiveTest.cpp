/*
 * Tests the hive text parser and its two writers. ParseHive fills a Hive from registry-editor text
 * or refuses it. SerializeHive writes the hive back keeping the original lines, so only edited
 * lines change. SerializeHiveAfresh writes the whole hive in one fixed layout. Keys are reached
 * with Find, Child, Root and ChildOrNew, and values are set with SetText; key and value names
 * match whatever their letter case. Most cases parse, optionally edit, then write, and compare the
 * written text byte for byte with what is expected.
 */
#include "platform/RegistryHive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>

namespace tarnbeck::reghive {
namespace {

// The hive's text written afresh after a parse, or "(refused)" when the parse fails.
std::string Reformat(const std::string& text) {
    // Parses into a fresh Hive on every call, so no key from one case can show up in another
    // case's output; a failed parse gives the marker instead of writing a half-filled hive.
    Hive hive;
    return ParseHive(text, hive) ? SerializeHiveAfresh(hive) : "(refused)";
}

TEST(RegistryHive, RefusesTextThatIsNoHive) {
    // Each text breaks one rule. The header is refused after a byte order mark or a blank line,
    // and as version 4.00. A value needs a section above it. A section needs a known root, a
    // closing bracket, no empty part and no leading minus. Data needs a closed quote with valid
    // escapes (a lone backslash before T fails), at most eight dword digits, two hex digits per
    // byte, and valid UTF-8 with no lone CR or NUL.
    const std::string texts[] = {
        "garbage\n",
        "\n\nREGEDIT4\n",
        "\xEF\xBB\xBFREGEDIT4\n",  // a byte order mark is the file's business, not the text's
        "Windows Registry Editor Version 4.00\n",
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
        // A lone CR or a NUL would not survive a line of the file.
        "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"v\"=\"a\rb\"\n",
        std::string("REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"v\"=\"a\0b\"\n", 39),
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\a\rb]\r\n",
    };
    // The text is streamed on failure, so the report names the case that was wrongly accepted.
    for (const std::string& text : texts) {
        EXPECT_EQ(Reformat(text), "(refused)") << text;
    }
}

// With no edits, SerializeHive must return the input unchanged. That covers comments, indentation,
// spaces around the equals sign, lower-case roots, a name given twice, a continued hex line, mixed
// LF and CRLF, and a bare header with no line end.
TEST(RegistryHive, WritesBackExactlyWhatItReadWhenNothingChanged) {
    const std::string texts[] = {
        "REGEDIT4",
        "REGEDIT4\n",
        // As the registry editor exports: CRLF, a blank line after every section.
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Kavenda]\r\n"
        "\r\n[HKEY_CURRENT_USER\\Software\\Kavenda\\Account]\r\n\"Lang\"=\"TH\"\r\n"
        "\"Count\"=dword:0000002a\r\n@=\"\"\r\n\r\n",
        // By hand: comments, odd spacing, letter case, a name given twice, continued hex,
        // mixed line ends and no line end at the end.
        "REGEDIT4\n; settings\n\n  [hkey_current_user\\Software]  \n\t\"a\" = \"b\"\t\r\n"
        "\"A\"=\"c\"\n\"Blob\"=hex:01,02,\\\n     FF\n[HKEY_CURRENT_USER\\SOFTWARE]\n\"x\"=\"y\"",
    };
    for (const std::string& text : texts) {
        Hive hive;
        ASSERT_TRUE(ParseHive(text, hive)) << text;
        EXPECT_EQ(SerializeHive(hive), text);
    }
}

// Writing afresh keeps only the header and line-end style of the input, with REGEDIT4 and LF for
// empty text. It puts a blank line before each section and gives every ancestor key its own
// section. Roots come in a fixed order. Each name keeps its first spelling and the last data given
// for it. Dwords become eight lower-case digits, and short hex data goes on one line.
TEST(RegistryHive, WritesAfreshInTheProgramsOwnLayout) {
    struct Case {
        const char* what;
        std::string text;
        std::string written;
    };
    // For example, [HKEY_CLASSES_ROOT\A\B] alone yields three sections: the root, A, and A\B. They
    // come before HKEY_DYN_DATA although the input named DYN_DATA first.
    const Case cases[] = {
        {"empty text", "", "REGEDIT4\n"},
        {"header only", "REGEDIT4", "REGEDIT4\n"},
        {"version 5 keeps its header and line ends",
         "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_USERS\\X]\r\n\"a\"=\"b\"\r\n\r\n",
         "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_USERS]\r\n\r\n[HKEY_USERS\\X]\r\n"
         "\"a\"=\"b\"\r\n"},
        {"comments, blank lines and spacing",
         "REGEDIT4\n\n; by hand\n  [HKEY_USERS\\X]  \n\n\t\"a\" = \"b\"\t\n",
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
         "\"Blob\"=hex:01,02,\\\n  FF\n\"Empty\"=hex:\n\"Multi\"=hex(7):61,00,00\n"
         "\"Text\"=hex(1):41,42\n",
         "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"Count\"=dword:0000002a\n\"Short\"=dword:00000007\n"
         "\"Blob\"=hex:01,02,ff\n\"Empty\"=hex:\n\"Multi\"=hex(7):61,00,00\n"
         "\"Text\"=hex(1):41,42\n"},
    };
    // Writing afresh must be a fixed point: parsing its own output and writing afresh again gives
    // the same text.
    for (const Case& c : cases) {
        EXPECT_EQ(Reformat(c.text), c.written) << c.what;
        // What was written reads back as itself.
        EXPECT_EQ(Reformat(c.written), c.written) << c.what;
    }
}

// Checks the parsed values rather than the text. A dword is kept as four little-endian bytes, so
// 0000002a becomes 2a 00 00 00. Continued hex is joined into one run of bytes, hex(7) keeps type
// 7, and only a quoted text is marked quoted.
TEST(RegistryHive, KeepsTheTypeAndBytesOfEveryValue) {
    Hive hive;
    ASSERT_TRUE(
        ParseHive("REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Kavenda\\Account]\n"
                  "\"Lang\"=\"TH\"\n\"Count\"=dword:0000002a\n\"Blob\"=hex:01,02,\\\n ff\n"
                  "\"Multi\"=hex(7):61,00,00\n\"Lang\"=dword:00000001\n\"Path\"=\"C:\\\\x\"\n",
                  hive));
    // Find matches each path part whatever its case, so SOFTWARE and kavenda reach the key written
    // as Software\Kavenda.
    const Key* account = hive.Find(HKEY_CURRENT_USER_HANDLE, {"SOFTWARE", "kavenda", "Account"});
    ASSERT_NE(account, nullptr);
    struct Expected {
        std::string name;
        std::uint32_t type;
        std::string data;
        bool quoted;
    };
    // Lang keeps the first slot although its later dword line replaced the text, so six value
    // lines give five values. Path's escaped double backslash becomes one byte.
    const Expected expected[] = {
        {"Lang", kRegDword, std::string("\x01\0\0\0", 4), false},  // the later line wins
        {"Count", kRegDword, std::string("\x2a\0\0\0", 4), false},
        {"Blob", kRegBinary, "\x01\x02\xff", false},
        {"Multi", 7, std::string("a\0\0", 3), false},
        {"Path", kRegSz, "C:\\x", true},
    };
    ASSERT_EQ(account->values().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Value& value = account->values()[i];
        EXPECT_EQ(value.name, expected[i].name) << i;
        EXPECT_EQ(value.type, expected[i].type) << expected[i].name;
        EXPECT_EQ(value.data, expected[i].data) << expected[i].name;
        EXPECT_EQ(value.quoted, expected[i].quoted) << expected[i].name;
    }
    // A missing child, and a root that no section names, both give nullptr rather than an empty
    // key.
    EXPECT_EQ(hive.Find(HKEY_CURRENT_USER_HANDLE, {"Software", "None"}), nullptr);
    EXPECT_EQ(hive.Find(HKEY_LOCAL_MACHINE_HANDLE, {"Software"}), nullptr);
}

// Changes the program makes, in the order given: set a text in a key (made when missing).
struct Change {
    // Key parts below HKEY_CURRENT_USER; each missing part is created in turn.
    std::vector<std::string> path;
    // An empty name sets the unnamed value, written as @; an empty name with empty text sets
    // nothing and only makes the key.
    std::string name;
    std::string text;
};

// Parses, applies each change, then writes with SerializeHive, so the result shows where the
// layout-keeping writer puts each edit into the original text.
std::string AfterChanges(const std::string& text, const std::vector<Change>& changes) {
    Hive hive;
    if (!ParseHive(text, hive)) {
        return "(refused)";
    }
    for (const Change& change : changes) {
        Key* key = &hive.Root(HKEY_CURRENT_USER_HANDLE);
        // ChildOrNew reports through created whether it made the key; the flag is not read here,
        // since the written text shows the effect.
        bool created = false;
        for (const std::string& part : change.path) {
            key = &key->ChildOrNew(part, created);
        }
        // This lets a change create a key without any value, as the Sub case needs.
        if (!change.name.empty() || !change.text.empty()) {
            key->SetText(change.name, change.text);
        }
    }
    return SerializeHive(hive);
}

// The registry editor's export of two keys, with lines added after the last value of each.
std::string Exported(const std::string& lang = "TH", const std::string& accountMore = "",
                     const std::string& otherMore = "") {
    // With the defaults this is the plain export. lang replaces Lang's data. accountMore lands
    // after the continued Blob line, which is Account's last value. otherMore lands right after
    // the Other section line. Each is followed by the editor's blank line.
    return "Windows Registry Editor Version 5.00\r\n"
           "\r\n"
           "[HKEY_CURRENT_USER\\Software\\Kavenda\\Account]\r\n"
           "\"Lang\"=\"" +
           lang +
           "\"\r\n"
           "\"Blob\"=hex:01,02,\\\r\n"
           "  03\r\n" +
           accountMore +
           "\r\n"
           "[HKEY_CURRENT_USER\\Software\\Kavenda\\Other]\r\n" +
           otherMore + "\r\n";
}

// An edited value is rewritten on its own line. A new value goes after its key's last value line,
// or after the section line when the key has no values. New keys are appended at the end with
// every ancestor that lacks a section. Lines no change touches keep their bytes.
TEST(RegistryHive, AChangeTouchesOnlyItsOwnLines) {
    const std::string exported = Exported();
    struct Case {
        const char* what;
        std::string text;
        std::vector<Change> changes;
        std::string written;
    };
    // In the duplicate-name case, the later "A"=dword line is the one that counts, so it is
    // rewritten as "a"="3" in the value's first spelling, and the earlier line stays. In the
    // new-key case the export names only Account and Other. So five sections, from
    // HKEY_CURRENT_USER down to Sub, are inserted before the export's closing CRLF.
    const Case cases[] = {
        {"a changed value keeps its place, a new one follows its key's last value",
         exported,
         {{{"software", "KAVENDA", "account"}, "LANG", "EN"},
          {{"Software", "Kavenda", "Account"}, "Server", "SRV-ไทย"}},
         Exported("EN", "\"Server\"=\"SRV-ไทย\"\r\n")},
        {"a key with a section but no values gets them after its section line",
         exported,
         {{{"Software", "Kavenda", "Other"}, "v", "1"}},
         Exported("TH", "", "\"v\"=\"1\"\r\n")},
        {"new keys go at the end with every key above them that has no section, and the "
         "editor's closing blank line stays",
         exported,
         {{{"Software", "Kavenda", "New"}, "", "x"},
          {{"Software", "Kavenda", "New", "Sub"}, "", ""}},
         exported.substr(0, exported.size() - 2) +
             "\r\n"
             "[HKEY_CURRENT_USER]\r\n"
             "\r\n"
             "[HKEY_CURRENT_USER\\Software]\r\n"
             "\r\n"
             "[HKEY_CURRENT_USER\\Software\\Kavenda]\r\n"
             "\r\n"
             "[HKEY_CURRENT_USER\\Software\\Kavenda\\New]\r\n"
             "@=\"x\"\r\n"
             "\r\n"
             "[HKEY_CURRENT_USER\\Software\\Kavenda\\New\\Sub]\r\n"
             "\r\n"},
        {"this program's layout: a blank line before each new section, none at the end",
         "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\n[HKEY_CURRENT_USER\\A]\n\"a\"=\"1\"\n",
         {{{"B"}, "b", "2"}},
         "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\n[HKEY_CURRENT_USER\\A]\n\"a\"=\"1\"\n"
         "\n[HKEY_CURRENT_USER\\B]\n\"b\"=\"2\"\n"},
        {"a last line without a line end gets one before what follows",
         "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"a\"=\"1\"",
         {{{"A"}, "b", "2"}, {{"A"}, "a", "3"}},
         "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"a\"=\"3\"\r\n\"b\"=\"2\"\r\n"},
        {"a lone CR at the end of the file becomes a line end",
         "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"a\"=\"1\"\r",
         {{{"A"}, "b", "2"}},
         "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"a\"=\"1\"\r\n\"b\"=\"2\"\r\n"},
        {"a name given twice: the line that counts is changed",
         "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=\"1\"\n; keep\n\"A\"=dword:00000002\n",
         {{{"A"}, "a", "3"}},
         "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=\"1\"\n; keep\n\"a\"=\"3\"\n"},
        {"the same data again changes nothing",
         "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n  \"a\" = \"1\"  \n",
         {{{"A"}, "a", "1"}},
         "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n  \"a\" = \"1\"  \n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AfterChanges(c.text, c.changes), c.written) << c.what;
    }
}

// Gives 50 bytes on one line, writes afresh, and checks both where the lines break and that the
// broken text parses back to the same bytes.
TEST(RegistryHive, WrapsLongHexDataAsTheRegistryEditorDoes) {
    // The 50 bytes 00 to 31, all on one line as a hand-written file may hold them.
    std::string bytes;
    std::string oneLine;
    for (int i = 0; i < 50; ++i) {
        char digits[4];
        // Two lower-case digits, the same form the writer uses, so only the line breaks differ
        // between input and output.
        std::snprintf(digits, sizeof digits, "%02x", i);
        oneLine += (i == 0 ? "" : ",") + std::string(digits);
        bytes.push_back(static_cast<char>(i));
    }
    // "Blob"=hex: takes 11 columns and each byte with its comma takes 3, so 22 bytes bring the
    // first line to exactly 77. The Thai name's prefix takes 10 columns, so 22 bytes reach only
    // 76; a 23rd byte is taken and the line breaks at 79. Each continuation line is 2 spaces plus
    // 25 bytes, which makes 77.
    struct Case {
        std::string name;
        std::string written;
    };
    // A line is broken after the comma that takes it to 77 columns; the editor counts
    // characters, so a Thai name of 3 characters takes 3 columns.
    const Case cases[] = {
        {"\"Blob\"",
         "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\n"
         "  16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,\\\n"
         "  2f,30,31\n"},
        {"\"การ\"",
         "\"การ\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\n"
         "  17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,2f,\\\n"
         "  30,31\n"},
    };
    for (const Case& c : cases) {
        Hive hive;
        ASSERT_TRUE(
            ParseHive("REGEDIT4\n[HKEY_CURRENT_USER]\n" + c.name + "=hex:" + oneLine + "\n", hive));
        const std::string written = SerializeHiveAfresh(hive);
        EXPECT_EQ(written, "REGEDIT4\n\n[HKEY_CURRENT_USER]\n" + c.written);
        Hive again;
        ASSERT_TRUE(ParseHive(written, again));
        // The root holds this one value only, so slot 0 is the Blob.
        EXPECT_EQ(again.Root(HKEY_CURRENT_USER_HANDLE).values().at(0).data, bytes);
    }
}

// Interleaves 5000 values with 5000 child sections, returning to the Many section each time. This
// checks that reopening a section adds to the same key, and that lookups by value name and child
// name find every entry in any letter case. A name one past the last must not be found.
TEST(RegistryHive, FindsEachOfManyNamesWhateverTheirCase) {
    std::string text = "REGEDIT4\n[HKEY_CURRENT_USER\\Many]\n";
    constexpr int kCount = 5000;
    for (int i = 0; i < kCount; ++i) {
        text += "\"Value" + std::to_string(i) + "\"=\"" + std::to_string(i * 7) + "\"\n";
        text += "[HKEY_CURRENT_USER\\Many\\Key" + std::to_string(i) + "]\n";
        text += "[HKEY_CURRENT_USER\\Many]\n";
    }
    Hive hive;
    ASSERT_TRUE(ParseHive(text, hive));
    const Key* many = hive.Find(HKEY_CURRENT_USER_HANDLE, {"MANY"});
    ASSERT_NE(many, nullptr);
    ASSERT_EQ(many->values().size(), static_cast<std::size_t>(kCount));
    ASSERT_EQ(many->children().size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        const Value* value = many->Find("vALUE" + std::to_string(i));
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(value->data, std::to_string(i * 7));
        EXPECT_NE(many->Child("KEY" + std::to_string(i)), nullptr) << i;
    }
    EXPECT_EQ(many->Find("Value" + std::to_string(kCount)), nullptr);
}

}  // namespace
}  // namespace tarnbeck::reghive
