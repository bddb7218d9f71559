#pragma once

#include <string>
#include <string_view>

// The byte forms a registry file comes in, and their conversion to and from the UTF-8 text
// the hive parser reads. Standard library only.
namespace tarnbeck::reghive {

enum class TextEncoding {
    Utf8,        // this program's own form, and version 5 files saved as UTF-8
    Windows874,  // REGEDIT4 files that Windows wrote on a Thai system
    Utf16Le,     // what the registry editor exports in its version 5 form
};

struct FileEncoding {
    TextEncoding text = TextEncoding::Utf8;
    bool byteOrderMark = false;
};

// Reads a file's bytes as text. A UTF-16 LE byte order mark gives UTF-16 and a UTF-8 one
// UTF-8. Without a mark, a file whose first line is "REGEDIT4" ended by CRLF is Windows-874,
// as Windows writes it and its registry editor reads it back, unless it holds bytes the code
// page leaves undefined (then UTF-8); any other file is UTF-8 when its bytes are valid UTF-8
// and Windows-874 otherwise. False when the bytes are none of these (bad UTF-16, bytes that
// are neither valid UTF-8 nor defined in Windows-874).
bool DecodeHiveFile(std::string_view bytes, FileEncoding& encoding, std::string& utf8);

// The text in the given form, byte order mark included, such that DecodeHiveFile reads it
// back as the same text. A file of one 8-bit form that would be read as the other (a
// REGEDIT4 file with CRLF in UTF-8 whose bytes are all Windows-874 too, one with LF in
// Windows-874 whose bytes are all UTF-8 too) is written in that other form instead. False
// when no form reads back as the text (Windows-874 holds only Thai and ASCII).
bool EncodeHiveFile(std::string_view utf8, const FileEncoding& encoding, std::string& bytes);

// Appends UTF-8 text as UTF-16 LE bytes (as registry data of version 5 files holds text);
// false when the text is no UTF-8.
bool Utf8ToUtf16Le(std::string_view utf8, std::string& bytes);

// UTF-16 LE bytes as UTF-8 (as registry data of version 5 files holds text); an unpaired
// surrogate becomes U+FFFD and an odd last byte is dropped.
std::string Utf16LeToUtf8(std::string_view bytes);

}  // namespace tarnbeck::reghive
