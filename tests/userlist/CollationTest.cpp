#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>
#include <vector>

#include "userlist/Collation.h"

namespace tarnbeck::userlist {
namespace {

// Sorting by collation keys gives the order that comparing the texts gives, for every pair:
// Thai with and without leading vowels, digits of both scripts as numbers, case, accents
// written in one or two characters (equal to the collation: then by bytes), bytes that are
// no UTF-8, the empty text.
TEST(CollationTest, SortKeysOrderTextsAsComparingThemDoes) {
    const QByteArray texts[] = {
        "",
        "a",
        "A",
        "anna",
        "Anna",
        "user9",
        "user10",
        "user010",
        "PC-2",
        "PC-10",
        "pc-2",
        "e\xcc\x81",
        "\xc3\xa9",
        "\xc3\xa9x",
        "z",
        "A\xff",
        "A\xfe",
        "2",
        "10",
        "\xe0\xb9\x92",                          // Thai digit two
        "\xe0\xb9\x91\xe0\xb9\x90",              // Thai digits one zero
        "\xe0\xb8\x81\xe0\xb8\xb2",              // "ka"
        "\xe0\xb9\x84\xe0\xb8\x81\xe0\xb9\x88",  // "kai", with a leading vowel
        "\xe0\xb9\x80\xe0\xb8\x82\xe0\xb8\xb5\xe0\xb8\xa2\xe0\xb8\xa7",  // "khiao"
    };
    const Collation collation;
    const auto key = [&](const QByteArray& text) {
        std::vector<std::uint8_t> keys = {0x7f};  // keys are appended after what is there
        collation.AppendSortKey(text, keys);
        EXPECT_EQ(keys.front(), 0x7f);
        return std::vector<std::uint8_t>(keys.begin() + 1, keys.end());
    };
    for (const QByteArray& a : texts) {
        for (const QByteArray& b : texts) {
            const int byTexts = collation.Compare(a, b);
            const std::vector<std::uint8_t> ka = key(a);
            const std::vector<std::uint8_t> kb = key(b);
            int byKeys = ka < kb ? -1 : (kb < ka ? 1 : 0);
            if (byKeys == 0) {
                byKeys = a.compare(b) < 0 ? -1 : (a.compare(b) > 0 ? 1 : 0);
            }
            EXPECT_EQ(byKeys, byTexts)
                << a.toHex().toStdString() << " / " << b.toHex().toStdString();
        }
    }
}

}  // namespace
}  // namespace tarnbeck::userlist
