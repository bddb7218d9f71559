#pragma once

#include <string>
#include <string_view>

// UTF-8 one character at a time, for the code page and the registry file's encodings.
// Standard library only.
namespace tarnbeck {

// Decodes the well-formed sequence at `pos` and moves past it. False for anything else
// (overlong forms, surrogates, values past U+10FFFF, cut-off sequences); `pos` then stays.
bool NextUtf8(std::string_view text, std::size_t& pos, char32_t& cp);

// Appends a code point (at most U+10FFFF) in UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

// Whether `text` is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace tarnbeck
