#include "password/Codec.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "platform/RuntimeError.h"

namespace tarnbeck {
namespace {

std::string Bytes(std::initializer_list<int> codes) {
    std::string out;
    for (int c : codes) {
        out.push_back(static_cast<char>(static_cast<unsigned char>(c)));
    }
    return out;
}

TEST(CodecTest, KeylessWorkedExamples) {
    const Codec codec;
    EXPECT_EQ(codec.UsrEncode("abc"), "TWZ");
    EXPECT_EQ(codec.UsrEncode("abcd"), "WTZ]");
    EXPECT_EQ(codec.UsrDecode("TWZ"), "abc");
    EXPECT_EQ(codec.UsrDecode("WTZ]"), "abcd");
}

TEST(CodecTest, KeyedWorkedExampleFollowsTheKeyWalkAcrossBothHalves) {
    // Five characters, three key digits: the enciphered text is p2 p1 p3 p4 p5, handled
    // with digits 1, 2, 3, 1, 2.
    const Codec codec;
    const std::string p = "HELLO";
    const int d[] = {1, 4, 7};
    const std::string expected =
        Bytes({p[1] - 15 + 5 * d[0], p[0] - 15 + 5 * d[1], p[2] - 15 + 5 * d[2],
               p[3] - 15 + 5 * d[0], p[4] - 15 + 5 * d[1]});
    EXPECT_EQ(expected, ";M`BT");
    EXPECT_EQ(codec.Encode(p, "147"), expected);
    EXPECT_EQ(codec.Decode(expected, "147"), p);
}

struct EncodeCase {
    const char* name;
    std::string text;
    std::string key;
    std::string expected;
};

void PrintTo(const EncodeCase& c, std::ostream* os) {
    *os << c.name;
}

class CodecEncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(CodecEncodeTest, EncodesAndDecodesBack) {
    const EncodeCase& c = GetParam();
    const Codec codec;
    const std::string encoded = codec.Encode(c.text, c.key);
    EXPECT_EQ(encoded, c.expected);
    EXPECT_EQ(codec.Decode(encoded, c.key), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodecEncodeTest,
    ::testing::Values(
        // An empty text never reads the key, not even an empty or non-digit one.
        EncodeCase{"EmptyTextEmptyKey", "", "", ""}, EncodeCase{"EmptyTextLetterKey", "", "x", ""},
        // One character: empty first half, shifted by 5 * first digit - 15.
        EncodeCase{"OneCharacter", "A", "7", "U"},
        // Digit 3 gives no shift, so only the order shows.
        EncodeCase{"TwoKeepOrder", "AB", "3", "AB"},
        EncodeCase{"ThreeKeepOrder", "ABC", "3", "ABC"},
        EncodeCase{"FourSwapFirstPair", "ABCD", "3", "BACD"},
        EncodeCase{"OddLengthReversesFirstHalfOnly", "ABCDEFG", "3", "CBADEFG"},
        // One digit shifts every character alike.
        EncodeCase{"SingleDigitKey", "abcd", "5", "lkmn"},
        // A short key is reused from its first digit: digits 3 4 5 3 4.
        EncodeCase{"KeyReused", "ABCDE", "345", "BFMDJ"},
        // Digits past the text's length are never read.
        EncodeCase{"LongKeyTailIgnored", "AB", "33x", "AB"},
        // The end marker: E, O, F with digits 1, 2, 3.
        EncodeCase{"EndMarker", "EOF", "123", ";JF"},
        // Extremes of the code range.
        EncodeCase{"LowestCode", Bytes({15}), "0", Bytes({0})},
        EncodeCase{"HighestCode", Bytes({225}), "9", Bytes({255})},
        // Thai letters (Windows-874 bytes) pass through as bytes.
        EncodeCase{"ThaiBytes", Bytes({0xA1, 0xD2}), "44", Bytes({0xA6, 0xD7})}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct ErrorCase {
    const char* name;
    std::function<std::string(const Codec&)> call;
    int number;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class CodecErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CodecErrorTest, RaisesTheRuntimeError) {
    const ErrorCase& c = GetParam();
    const Codec codec;
    try {
        c.call(codec);
        FAIL() << "no error raised";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.number(), c.number);
        EXPECT_EQ(error.description(), RuntimeError::standardDescription(c.number));
    }
}

std::string LongZ(std::size_t n) {
    return std::string(n, 'z');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodecErrorTest,
    ::testing::Values(
        ErrorCase{"EncodeEmptyKey", [](const Codec& c) { return c.Encode("A", ""); }, 13},
        ErrorCase{"DecodeEmptyKey", [](const Codec& c) { return c.Decode("A", ""); }, 13},
        ErrorCase{"LetterDigit", [](const Codec& c) { return c.Encode("A", "a"); }, 13},
        ErrorCase{"SpaceDigit", [](const Codec& c) { return c.Encode("A", " "); }, 13},
        ErrorCase{"SignDigit", [](const Codec& c) { return c.Decode("A", "-1"); }, 13},
        // The bad digit is reached only by the longer text.
        ErrorCase{"BadDigitReachedLate", [](const Codec& c) { return c.Encode("ABC", "33x"); }, 13},
        // The key digit is tested before the range of the result.
        ErrorCase{"KeyBeforeRange", [](const Codec& c) { return c.Encode(Bytes({0}), "x"); }, 13},
        ErrorCase{"EncodeBelowZero", [](const Codec& c) { return c.Encode(Bytes({14}), "0"); }, 5},
        ErrorCase{"EncodeAbove255", [](const Codec& c) { return c.Encode(Bytes({0xE2}), "9"); }, 5},
        ErrorCase{"DecodeAbove255", [](const Codec& c) { return c.Decode(Bytes({0xFF}), "0"); }, 5},
        ErrorCase{"DecodeBelowZero", [](const Codec& c) { return c.Decode(Bytes({29}), "9"); }, 5},
        // 2 x position - 15 pushes "z" past 255 from position 75 on.
        ErrorCase{"UsrEncodePast255", [](const Codec& c) { return c.UsrEncode(LongZ(75)); }, 5},
        ErrorCase{"UsrDecodeBelowZero",
                  [](const Codec& c) { return c.UsrDecode(std::string(16, '\0')); }, 5},
        // 16-bit counters: 32,767 characters overflow, before the key is even looked at.
        ErrorCase{"EncodeTooLong", [](const Codec& c) { return c.Encode(LongZ(32767), ""); }, 6},
        ErrorCase{"DecodeTooLong", [](const Codec& c) { return c.Decode(LongZ(40000), "3"); }, 6},
        ErrorCase{"UsrDecodeTooLong", [](const Codec& c) { return c.UsrDecode(LongZ(32767)); }, 6},
        // The keyless sum itself leaves 16 bits: 107 + 2 x 16383.
        ErrorCase{"UsrEncodeSumOverflows", [](const Codec& c) { return c.UsrEncode(LongZ(32766)); },
                  6}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(CodecTest, LongestTextWorks) {
    const Codec codec;
    const std::string text(Codec::MaxLength, 'q');
    const std::string encoded = codec.Encode(text, "3");
    EXPECT_EQ(encoded, text);
    EXPECT_EQ(codec.Decode(encoded, "3"), text);
}

TEST(CodecTest, DecodeUndoesEncodeOverRandomTextsAndKeys) {
    std::mt19937 random(20240617u);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> textLength(0, 40);
    std::uniform_int_distribution<int> keyLength(1, 12);
    const Codec codec;
    int keyed = 0;
    int keyless = 0;
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        for (int k = textLength(random); k > 0; --k) {
            // Mostly printable text, with the whole byte range mixed in.
            text.push_back(
                static_cast<char>(round % 2 == 0 ? 32 + byte(random) % 95 : byte(random)));
        }
        std::string key;
        for (int k = keyLength(random); k > 0; --k) {
            key.push_back(static_cast<char>('0' + digit(random)));
        }
        try {
            const std::string encoded = codec.Encode(text, key);
            ASSERT_EQ(encoded.size(), text.size());
            ASSERT_EQ(codec.Decode(encoded, key), text) << "key " << key;
            ++keyed;
        } catch (const RuntimeError& error) {
            ASSERT_EQ(error.number(), err::InvalidArgument);
            ASSERT_NE(round % 2, 0) << "printable text must always encode";
        }
        try {
            const std::string encoded = codec.UsrEncode(text);
            ASSERT_EQ(encoded.size(), text.size());
            ASSERT_EQ(codec.UsrDecode(encoded), text);
            ++keyless;
        } catch (const RuntimeError& error) {
            ASSERT_EQ(error.number(), err::InvalidArgument);
        }
    }
    // Enough of the rounds succeeded for the check to mean something.
    EXPECT_GT(keyed, 2500);
    EXPECT_GT(keyless, 2500);
}

}  // namespace
}  // namespace tarnbeck
