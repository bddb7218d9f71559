#include "platform/Windows874.h"

#include <array>
#include <cstdint>

#include "platform/Utf8.h"

namespace tarnbeck {

namespace {

// Bytes 0x80-0xFF of Windows-874. The code page leaves some bytes undefined; they are 0
// here and decode to U+FFFD (the Unicode replacement character), so that text read from
// outside shows that something could not be read rather than dropping it. Encoding
// U+FFFD gives "?" like any other character the code page can't hold.
constexpr std::array<char32_t, 128> kHighTable = [] {
    std::array<char32_t, 128> table{};
    table[0x80 - 0x80] = U'\u20AC';
    table[0x85 - 0x80] = U'\u2026';
    table[0x91 - 0x80] = U'\u2018';
    table[0x92 - 0x80] = U'\u2019';
    table[0x93 - 0x80] = U'\u201C';
    table[0x94 - 0x80] = U'\u201D';
    table[0x95 - 0x80] = U'\u2022';
    table[0x96 - 0x80] = U'\u2013';
    table[0x97 - 0x80] = U'\u2014';
    table[0xA0 - 0x80] = U'\u00A0';
    for (unsigned b = 0xA1; b <= 0xDA; ++b) {
        table[b - 0x80] = 0x0E01 + (b - 0xA1);
    }
    for (unsigned b = 0xDF; b <= 0xFB; ++b) {
        table[b - 0x80] = 0x0E3F + (b - 0xDF);
    }
    return table;
}();

constexpr char32_t kReplacement = 0xFFFD;
constexpr char kUnmappable = '?';

char EncodeOne(char32_t cp) {
    if (cp < 0x80) {
        return static_cast<char>(cp);
    }
    // Thai letters and digits are two runs; the few other characters are looked up.
    if (cp >= 0x0E01 && cp <= 0x0E3A) {
        return static_cast<char>(0xA1 + (cp - 0x0E01));
    }
    if (cp >= 0x0E3F && cp <= 0x0E5B) {
        return static_cast<char>(0xDF + (cp - 0x0E3F));
    }
    if (cp == kReplacement) {
        return kUnmappable;
    }
    for (std::size_t i = 0; i < kHighTable.size(); ++i) {
        if (kHighTable[i] == cp) {
            return static_cast<char>(0x80 + i);
        }
    }
    return kUnmappable;
}

}  // namespace

std::string Utf8ToWindows874(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        if (NextUtf8(utf8, pos, cp)) {
            out.push_back(EncodeOne(cp));
        } else {
            out.push_back(kUnmappable);  // a malformed byte is one the code page can't hold
            ++pos;
        }
    }
    return out;
}

std::string Windows874ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.push_back(c);
        } else {
            const char32_t cp = kHighTable[b - 0x80];
            AppendUtf8(out, cp == 0 ? kReplacement : cp);
        }
    }
    return out;
}

bool FitsWindows874(std::string_view utf8) {
    return Windows874ToUtf8(Utf8ToWindows874(utf8)) == utf8;
}

}  // namespace tarnbeck
