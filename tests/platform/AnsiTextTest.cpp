/*
 * Checks the Windows-874 conversions against glibc's iconv. Every single byte decoded, and every
 * BMP character encoded, must match what iconv gives, with U+FFFD or "?" where iconv refuses.
 * FromAnsi and ToAnsi are checked on the same bytes and on round trips of Thai and punctuation.
 * Utf8ToWindows874 is also fed malformed UTF-8.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <QString>
#include <cerrno>
#include <optional>
#include <string>

#include "platform/AnsiText.h"
#include "platform/Windows874.h"

namespace tarnbeck {
namespace {

// glibc's conversion of `input` between two encodings; nothing when it refuses a byte.
std::optional<std::string> Iconv(const char* to, const char* from, const std::string& input) {
    // iconv_open reports an unknown pair of encodings as (iconv_t)-1, which fails the test instead
    // of letting it pass silently.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv can't convert " << from << " to " << to;
        return std::nullopt;
    }
    std::string in = input;
    // Four output bytes per input byte cover both directions, since one code-page byte becomes at
    // most three UTF-8 bytes; the 8 spare bytes cover empty input.
    std::string out(input.size() * 4 + 8, '\0');
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    // One call converts everything; it returns -1 at the first sequence it can't convert, and the
    // partial output is then dropped.
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) {
        return std::nullopt;
    }
    // outLeft is the unused part of the buffer, so this trims the result to the bytes actually
    // written.
    out.resize(out.size() - outLeft);
    return out;
}

QByteArray Bytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

TEST(AnsiText, EveryByteDecodesAsGlibcWindows874) {
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const auto expected = Iconv("UTF-8", "WINDOWS-874", byte);
        const std::string decoded = Windows874ToUtf8(byte);
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
        if (expected) {
            EXPECT_EQ(decoded, *expected);
            EXPECT_EQ(
                FromAnsi(Bytes(byte)),
                QString::fromUtf8(expected->c_str(), static_cast<qsizetype>(expected->size())));
            // A defined byte comes back as itself.
            EXPECT_EQ(Utf8ToWindows874(decoded), byte);
            EXPECT_EQ(ToAnsi(FromAnsi(Bytes(byte))), Bytes(byte));
        } else {
            // Bytes the code page leaves undefined read as U+FFFD and can't go back.
            EXPECT_EQ(decoded, "\xEF\xBF\xBD");
            EXPECT_EQ(FromAnsi(Bytes(byte)), QString(QChar(0xFFFD)));
            EXPECT_EQ(ToAnsi(FromAnsi(Bytes(byte))), QByteArray("?"));
        }
    }
}

TEST(AnsiText, EveryBmpCharacterEncodesAsGlibcWindows874) {
    // Surrogate code points are skipped, since they have no UTF-8 form to hand to iconv.
    for (char32_t cp = 0; cp <= 0xFFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            continue;
        }
        const std::string utf8 = QString::fromUcs4(&cp, 1).toUtf8().toStdString();
        const auto expected = Iconv("WINDOWS-874", "UTF-8", utf8);
        const std::string encoded = Utf8ToWindows874(utf8);
        if (expected) {
            // The ASSERT ends the loop at the first mismatch rather than reporting thousands of
            // failures.
            ASSERT_EQ(encoded, *expected) << "U+" << std::hex << static_cast<unsigned>(cp);
        } else {
            ASSERT_EQ(encoded, "?") << "U+" << std::hex << static_cast<unsigned>(cp);
        }
    }
}

TEST(AnsiText, ThaiAndPunctuationRoundTrip) {
    // Embedded NULs and the empty string check that conversion neither stops at NUL nor fails on
    // nothing.
    const QString texts[] = {
        QStringLiteral("ฐานข้อมูล"),
        QStringLiteral("เปลี่ยนรหัส Admin"),
        QStringLiteral("ข้อความ"),
        QStringLiteral("฿ ๐๑๒๓ € … “quoted” – — •"),
        QString(QChar(0)) + QStringLiteral("a") + QChar(0),
        QString(),
    };
    for (const QString& text : texts) {
        const QByteArray ansi = ToAnsi(text);
        // One byte per character: the registry's 255-byte limit counts characters.
        EXPECT_EQ(ansi.size(), text.size()) << text.toStdString();
        EXPECT_EQ(FromAnsi(ansi), text) << text.toStdString();
    }
}

TEST(AnsiText, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    struct Case {
        QString text;
        QByteArray expected;
    };
    const Case cases[] = {
        {QStringLiteral("日本"), "??"},
        {QStringLiteral("é"), "?"},
        {QStringLiteral("a😀b"), "a?b"},  // one character outside the BMP: one "?"
        {QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y"), "x?y"},  // lone surrogate
        {QString(QChar(0xFFFD)), "?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToAnsi(c.text), c.expected) << c.text.toStdString();
    }
}

TEST(AnsiText, MalformedUtf8NeverCrashesAndGivesQuestionMarks) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // Each byte that starts no valid sequence becomes one "?", and valid sequences around them
    // still convert. In the last case the NUL stays between two question marks.
    const Case cases[] = {
        {"a\xFF"
         "b",
         "a?b"},
        {"\xC0\xAF", "??"},             // overlong "/"
        {"\xED\xA0\x80", "???"},        // encoded surrogate
        {"\xF4\x90\x80\x80", "????"},   // past U+10FFFF
        {"\xE0\xB8", "??"},             // cut-off Thai letter
        {"\xE0\xB8\xA1\xE0", "\xC1?"},  // whole letter, then a lone lead byte
        {"\x80\xBF", "??"},             // continuation bytes alone
        {std::string("\xE0\x00\xA1", 3), std::string("?\0?", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToWindows874(c.input), c.expected);
    }
}

}  // namespace
}  // namespace tarnbeck
