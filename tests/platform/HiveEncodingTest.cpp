#include "platform/HiveEncoding.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Utf8.h"
#include "platform/Windows874.h"

namespace tarnbeck::reghive {
namespace {

// Short Thai words whose Windows-874 bytes happen to be well-formed UTF-8 as well
// ("รถ" is C3 B6, "เขต" E0 A2 B5): a file holding only such text can't be told apart by
// whether its bytes are UTF-8.
const char* const kWordsThatAreAlsoUtf8[] = {"รถ", "สด", "วง", "ลบ", "หก",
                                             "ยก", "ศพ", "อบ", "รก", "เขต"};

std::string AccountText(const std::string& eol, const std::string& word) {
    return "REGEDIT4" + eol + eol + "[HKEY_CURRENT_USER\\Software\\Kavenda\\Account]" + eol +
           "\"Common\"=\"C:\\\\" + word + "\"" + eol + eol;
}

std::string Utf16LeWithMark(const std::string& utf8) {
    std::string bytes = "\xFF\xFE";
    std::size_t pos = 0;
    char32_t cp = 0;
    while (pos < utf8.size() && NextUtf8(utf8, pos, cp)) {  // none past U+FFFF here
        bytes.push_back(static_cast<char>(cp & 0xFF));
        bytes.push_back(static_cast<char>(cp >> 8));
    }
    return bytes;
}

struct Form {
    std::string what;
    std::string bytes;
    TextEncoding encoding;
    bool byteOrderMark;
    std::string text;  // the UTF-8 text the bytes must give
};

void ExpectDecodes(const Form& form) {
    SCOPED_TRACE(form.what);
    FileEncoding encoding;
    std::string text;
    ASSERT_TRUE(DecodeHiveFile(form.bytes, encoding, text));
    EXPECT_EQ(encoding.text, form.encoding);
    EXPECT_EQ(encoding.byteOrderMark, form.byteOrderMark);
    EXPECT_EQ(text, form.text);
    // And back to exactly the same bytes, as a save that changes nothing writes them.
    std::string bytes;
    ASSERT_TRUE(EncodeHiveFile(text, encoding, bytes));
    EXPECT_EQ(bytes, form.bytes);
}

TEST(HiveEncoding, AWindowsMadeRegedit4FileIsTheCodePageEvenWhenItsBytesAreUtf8) {
    for (const char* word : kWordsThatAreAlsoUtf8) {
        const std::string windowsMade = Utf8ToWindows874(AccountText("\r\n", word));
        ASSERT_TRUE(IsValidUtf8(windowsMade)) << word << ": the case needs bytes that are UTF-8";
        ExpectDecodes({std::string("Windows-made, ") + word, windowsMade, TextEncoding::Windows874,
                       false, AccountText("\r\n", word)});
        // The program's own hive with the same word stays UTF-8.
        const std::string own = AccountText("\n", word);
        ExpectDecodes(
            {std::string("the program's own, ") + word, own, TextEncoding::Utf8, false, own});
    }
}

TEST(HiveEncoding, EveryFormDecodesToItsText) {
    // "ไทย" in UTF-8 holds 0x84, a byte Windows-874 leaves undefined; in Windows-874 it is no
    // UTF-8: either way only one reading is possible.
    const std::string thai = "ไทย";
    const std::string v5 =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER]\r\n"
        "\"v\"=\"" +
        thai + "\"\r\n";
    const Form forms[] = {
        {"ASCII REGEDIT4 with CRLF, as Windows writes it", AccountText("\r\n", "Common"),
         TextEncoding::Windows874, false, AccountText("\r\n", "Common")},
        {"ASCII REGEDIT4 with LF, the program's own", AccountText("\n", "Common"),
         TextEncoding::Utf8, false, AccountText("\n", "Common")},
        {"REGEDIT4 with LF in Windows-874 that is no UTF-8",
         Utf8ToWindows874(AccountText("\n", thai)), TextEncoding::Windows874, false,
         AccountText("\n", thai)},
        {"REGEDIT4 with CRLF in UTF-8 that can't be Windows-874", AccountText("\r\n", thai),
         TextEncoding::Utf8, false, AccountText("\r\n", thai)},
        {"REGEDIT4 with CRLF after a UTF-8 byte order mark",
         "\xEF\xBB\xBF" + AccountText("\r\n", "รถ"), TextEncoding::Utf8, true,
         AccountText("\r\n", "รถ")},
        {"version 5 in UTF-16 with its byte order mark", Utf16LeWithMark(v5), TextEncoding::Utf16Le,
         true, v5},
        {"version 5 in UTF-8 without a byte order mark", v5, TextEncoding::Utf8, false, v5},
        {"an empty file", "", TextEncoding::Utf8, false, ""},
    };
    for (const Form& form : forms) {
        ExpectDecodes(form);
    }
}

// Every file written reads back as the text it was written from: a file of one 8-bit form
// whose bytes would be taken for the other is written in that other form, and text no form
// reads back is refused.
TEST(HiveEncoding, WritesOnlyBytesThatReadBackAsTheSameText) {
    struct Case {
        const char* what;
        std::string text;
        TextEncoding encoding;  // the file's form when it was read
        bool written;
        TextEncoding writtenAs;
    };
    const Case cases[] = {
        {"CRLF in UTF-8 whose Thai bytes are all Windows-874 too", AccountText("\r\n", "รถ"),
         TextEncoding::Utf8, true, TextEncoding::Windows874},
        {"LF in Windows-874 whose Thai bytes are all UTF-8 too", AccountText("\n", "รถ"),
         TextEncoding::Windows874, true, TextEncoding::Utf8},
        {"CRLF in UTF-8 that can't be Windows-874", AccountText("\r\n", "ไทย"), TextEncoding::Utf8,
         true, TextEncoding::Utf8},
        {"CRLF in UTF-8 that is ASCII, the same in either", AccountText("\r\n", "ascii"),
         TextEncoding::Utf8, true, TextEncoding::Windows874},
        {"LF in Windows-874 that is no UTF-8", AccountText("\n", "ไทย"), TextEncoding::Windows874,
         true, TextEncoding::Windows874},
        {"CRLF in UTF-8 with a letter Windows-874 lacks, its bytes defined there",
         AccountText("\r\n", "é"), TextEncoding::Utf8, false, TextEncoding::Utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes;
        ASSERT_EQ(EncodeHiveFile(c.text, FileEncoding{c.encoding, false}, bytes), c.written);
        if (c.written) {
            FileEncoding read;
            std::string text;
            ASSERT_TRUE(DecodeHiveFile(bytes, read, text));
            EXPECT_EQ(text, c.text);
            EXPECT_EQ(read.text, c.writtenAs);
        }
    }
}

TEST(HiveEncoding, RefusesBytesNoFormCanHold) {
    const std::string refused[] = {
        // Windows-874 leaves 0xDB undefined, and it is no UTF-8 either.
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER]\r\n\"v\"=\"\xA1\xDB\"\r\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"v\"=\"\xA1\xDB\"\n",
        // A UTF-8 byte order mark before bytes that are no UTF-8.
        "\xEF\xBB\xBFREGEDIT4\r\n\r\n[HKEY_CURRENT_USER]\r\n\"v\"=\"\xA1\"\r\n",
    };
    for (const std::string& bytes : refused) {
        FileEncoding encoding;
        std::string text;
        EXPECT_FALSE(DecodeHiveFile(bytes, encoding, text)) << bytes;
    }
}

}  // namespace
}  // namespace tarnbeck::reghive
