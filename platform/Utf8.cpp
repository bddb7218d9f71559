/*
 * Decodes and encodes UTF-8 one code point at a time. NextUtf8 checks and decodes one sequence and
 * advances the position. AppendUtf8 writes one code point. IsValidUtf8 walks a whole text with
 * NextUtf8 and stops at the first sequence it refuses.
 */
#include "platform/Utf8.h"

namespace tarnbeck {

bool NextUtf8(std::string_view text, std::size_t& pos, char32_t& cp) {
    // Requires pos < text.size(). IsValidUtf8's loop bound keeps that.
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        cp = lead;
        ++pos;
        return true;
    }
    std::size_t length = 0;
    // The lead byte's high bits give the length, and its remaining bits start cp. A continuation
    // byte (10xxxxxx) or a byte from 0xF8 up matches no branch and is refused.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07u;
    } else {
        return false;
    }
    // This is checked before any continuation byte is read, so a sequence cut off at the end is
    // refused without reading past the text.
    if (text.size() - pos < length) {
        return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(text[pos + k]);
        if ((c & 0xC0) != 0x80) {
            return false;
        }
        cp = (cp << 6) | (c & 0x3Fu);
    }
    // These are the smallest values each length may carry. For example, C0 80 decodes to 0, which
    // is below 0x80, so that overlong form is refused.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return false;
    }
    // pos moves only here, so after a refusal it still points at the lead byte.
    pos += length;
    return true;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // For example, U+0E01 gives E0, then 80|0x38 = B8, then 80|0x01 = 81.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool IsValidUtf8(std::string_view text) {
    std::size_t pos = 0;
    char32_t cp = 0;
    while (pos < text.size()) {
        if (!NextUtf8(text, pos, cp)) {
            return false;
        }
    }
    return true;
}

}  // namespace tarnbeck
