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

// Bytes as Windows-874 text; false when a byte is one the code page leaves undefined, which
// would not be written back as it was.
bool Windows874Text(std::string_view bytes, std::string& utf8) {
    utf8 = Windows874ToUtf8(bytes);
    return Utf8ToWindows874(utf8) == bytes;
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
        utf8.assign(bytes.substr(kUtf8Mark.size()));
        return IsValidUtf8(utf8);
    }
    // Windows writes REGEDIT4 only in the system's code page and only with CRLF, and this
    // program starts its own hives with LF: such a file is the code page whatever its
    // bytes look like (short Thai words can be well-formed UTF-8, "รถ" is C3 B6). Only
    // bytes the code page can't hold, which Windows never writes, make it UTF-8.
    if (bytes.starts_with("REGEDIT4\r\n")) {
        encoding.text = TextEncoding::Windows874;
        if (Windows874Text(bytes, utf8)) {
            return true;
        }
        encoding.text = TextEncoding::Utf8;
        utf8.assign(bytes);
        return IsValidUtf8(bytes);
    }
    if (IsValidUtf8(bytes)) {
        utf8.assign(bytes);
        return true;
    }
    encoding.text = TextEncoding::Windows874;
    return Windows874Text(bytes, utf8);
}

namespace {

bool EncodeAs(std::string_view utf8, const FileEncoding& encoding, std::string& bytes) {
    bytes.clear();
    switch (encoding.text) {
        case TextEncoding::Utf16Le: {
            if (encoding.byteOrderMark) {
                bytes = kUtf16LeMark;
            }
            return Utf8ToUtf16Le(utf8, bytes);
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

}  // namespace

namespace {

// Whether DecodeHiveFile reads `bytes` back as `utf8`.
bool ReadsBackAs(std::string_view bytes, std::string_view utf8) {
    FileEncoding again;
    std::string text;
    return DecodeHiveFile(bytes, again, text) && text == utf8;
}

}  // namespace

bool EncodeHiveFile(std::string_view utf8, const FileEncoding& encoding, std::string& bytes) {
    // The file is read again by DecodeHiveFile's rule, which tells the two 8-bit encodings
    // apart by their bytes. When the file's own form would be taken for the other one (a
    // UTF-8 file with CRLF whose text no longer holds a byte the code page lacks), the text
    // is written in that other form, which then reads back as it is; bytes read back as
    // other text are never written.
    if (EncodeAs(utf8, encoding, bytes) && ReadsBackAs(bytes, utf8)) {
        return true;
    }
    if (encoding.text == TextEncoding::Utf16Le || encoding.byteOrderMark) {
        return false;
    }
    const FileEncoding other{
        encoding.text == TextEncoding::Utf8 ? TextEncoding::Windows874 : TextEncoding::Utf8, false};
    return EncodeAs(utf8, other, bytes) && ReadsBackAs(bytes, utf8);
}

bool Utf8ToUtf16Le(std::string_view utf8, std::string& bytes) {
    bytes.reserve(bytes.size() + utf8.size() * 2);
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

std::string Utf16LeToUtf8(std::string_view bytes) {
    std::string out;
    Utf16LeToUtf8(bytes, false, out);
    return out;
}

}  // namespace tarnbeck::reghive
