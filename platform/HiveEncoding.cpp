#include "platform/HiveEncoding.h"

#include "platform/Utf8.h"
#include "platform/Windows874.h"

namespace tarnbeck::reghive {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr char32_t kReplacement = 0xFFFD;

void AppendUnit(std::string& out, char32_t unit) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
}

char32_t UnitAt(std::string_view bytes, std::size_t i) {
    return static_cast<unsigned char>(bytes[i]) |
           (static_cast<char32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8);
}

// Decodes UTF-16 LE. Strict: an unpaired surrogate or an odd byte fails, so that a file
// read this way is written back exactly. Lenient: they become U+FFFD or are dropped.
bool Utf16LeToUtf8(std::string_view bytes, bool strict, std::string& out) {
    if (strict && bytes.size() % 2 != 0) {
        return false;
    }
    out.clear();
    out.reserve(bytes.size() * 3 / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t cp = UnitAt(bytes, i);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = UnitAt(bytes, i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (strict) {
                return false;
            }
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return true;
}

bool IsAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool DecodeHiveFile(std::string_view bytes, FileEncoding& encoding, std::string& utf8) {
    encoding = FileEncoding{};
    if (bytes.starts_with(kUtf16LeMark)) {
        encoding = FileEncoding{TextEncoding::Utf16Le, true};
        return Utf16LeToUtf8(bytes.substr(kUtf16LeMark.size()), true, utf8);
    }
    if (bytes.starts_with(kUtf8Mark)) {
        encoding.byteOrderMark = true;
        bytes.remove_prefix(kUtf8Mark.size());
    }
    if (IsValidUtf8(bytes)) {
        if (!encoding.byteOrderMark && bytes.starts_with("REGEDIT4\r\n") && IsAscii(bytes)) {
            encoding.text = TextEncoding::Windows874;
        }
        utf8.assign(bytes);
        return true;
    }
    if (encoding.byteOrderMark) {
        return false;  // a UTF-8 mark before bytes that are no UTF-8
    }
    encoding.text = TextEncoding::Windows874;
    utf8 = Windows874ToUtf8(bytes);
    // Bytes the code page leaves undefined would not be written back as they were.
    return Utf8ToWindows874(utf8) == bytes;
}

bool EncodeHiveFile(std::string_view utf8, const FileEncoding& encoding, std::string& bytes) {
    bytes.clear();
    switch (encoding.text) {
        case TextEncoding::Utf16Le: {
            bytes.reserve(utf8.size() * 2 + 2);
            if (encoding.byteOrderMark) {
                bytes = kUtf16LeMark;
            }
            std::size_t pos = 0;
            char32_t cp = 0;
            while (pos < utf8.size()) {
                if (!NextUtf8(utf8, pos, cp)) {
                    return false;
                }
                if (cp >= 0x10000) {
                    AppendUnit(bytes, 0xD800 + ((cp - 0x10000) >> 10));
                    AppendUnit(bytes, 0xDC00 + ((cp - 0x10000) & 0x3FF));
                } else {
                    AppendUnit(bytes, cp);
                }
            }
            return true;
        }
        case TextEncoding::Windows874:
            bytes = Utf8ToWindows874(utf8);
            return Windows874ToUtf8(bytes) == utf8;
        case TextEncoding::Utf8:
            if (!IsValidUtf8(utf8)) {
                return false;
            }
            if (encoding.byteOrderMark) {
                bytes = kUtf8Mark;
            }
            bytes.append(utf8);
            return true;
    }
    return false;
}

std::string Utf16LeToUtf8(std::string_view bytes) {
    std::string out;
    Utf16LeToUtf8(bytes, false, out);
    return out;
}

}  // namespace tarnbeck::reghive
