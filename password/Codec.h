#pragma once

#include <string>
#include <string_view>

namespace tarnbeck {

// The string cipher that protects the administrator password. Texts are Windows-874
// bytes: every character is its byte value 0 to 255. Each operation moves the first half
// of the text into reverse order, leaves the second half in place, and shifts every
// character, by a key digit (Encode/Decode) or by its position (UsrEncode/UsrDecode).
// The result always has the length of the input.
//
// Failures throw RuntimeError: 13 for a key character that is not a digit (an empty key
// as soon as a character must be produced), 5 for a computed code outside 0 to 255, and
// 6 for a text of 32,767 characters or more, the limit of the 16-bit counters the stored
// files were made with. An empty text gives an empty result and never reads the key.
class Codec {
  public:
    // Character at result position t: code - 15 + 5 * key digit t (key used cyclically).
    std::string Encode(std::string_view DatStr, std::string_view EncKey) const;
    // Undoes Encode with the same key.
    std::string Decode(std::string_view DatStr, std::string_view DecKey) const;
    // Keyless pair: each character is shifted by twice its position in the plain text.
    std::string UsrEncode(std::string_view DatStr) const;
    std::string UsrDecode(std::string_view DatStr) const;

    // Texts at least this long overflow the cipher's counters.
    static constexpr std::size_t MaxLength = 32766;
};

}  // namespace tarnbeck
