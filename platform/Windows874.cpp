#include "Windows874.h"

#include <array>
#include <cstdint>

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

// Decodes one UTF-8 sequence at `pos`; gives false for a malformed one (overlong forms,
// surrogates, values past U+10FFFF, cut-off sequences), in which case one byte is used.
bool DecodeUtf8(std::string_view text, std::size_t& pos, char32_t& cp) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        cp = lead;
        ++pos;
        return true;
    }
    std::size_t length = 0;
    char32_t min = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1Fu;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0Fu;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07u;
        min = 0x10000;
    } else {
        ++pos;
        return false;
    }
    if (text.size() - pos < length) {
        ++pos;
        return false;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto cont = static_cast<unsigned char>(text[pos + i]);
        if ((cont & 0xC0) != 0x80) {
            ++pos;
            return false;
        }
        cp = (cp << 6) | (cont & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return false;
    }
    pos += length;
    return true;
}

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

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        // Everything the table holds is in the Basic Multilingual Plane.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::string Utf8ToWindows874(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        // A malformed byte is a character the code page can't hold either.
        out.push_back(DecodeUtf8(utf8, pos, cp) ? EncodeOne(cp) : kUnmappable);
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
