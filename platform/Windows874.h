#pragma once

#include <string>
#include <string_view>

namespace tarnbeck {

// Windows-874 (Thai) code page, standard library only, for the parts that also build
// for Windows without Qt. A character the code page can't hold becomes "?" (63).
std::string Utf8ToWindows874(std::string_view utf8);
std::string Windows874ToUtf8(std::string_view bytes);

// Whether every character of `utf8` has a byte of its own in the code page, so that
// Utf8ToWindows874 changes nothing into "?".
bool FitsWindows874(std::string_view utf8);

}  // namespace tarnbeck
