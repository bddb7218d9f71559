// The Thai code page and the UTF-16 reading of registry data:
//  - every byte Windows-874 defines comes back from a round trip through UTF-8, and every
//    byte it leaves undefined becomes "?" (never something else);
//  - any input read as UTF-8 converts without fault, and text that fits the code page
//    comes back unchanged;
//  - UTF-16 data always gives well-formed UTF-8.

#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/HiveEncoding.h"
#include "platform/Utf8.h"
#include "platform/Windows874.h"

using tarnbeck::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const std::string utf8 = tarnbeck::Windows874ToUtf8(bytes);
    Require(tarnbeck::IsValidUtf8(utf8), "the code page decodes to well-formed UTF-8");
    const std::string back = tarnbeck::Utf8ToWindows874(utf8);
    Require(back.size() == bytes.size(), "one byte per character");
    bool allDefined = true;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (back[i] != bytes[i]) {
            Require(back[i] == '?', "a byte that does not come back becomes ?");
            allDefined = false;
        }
    }
    Require(tarnbeck::FitsWindows874(utf8) == allDefined, "FitsWindows874 tells a round trip");

    const std::string narrowed = tarnbeck::Utf8ToWindows874(bytes);
    Require(narrowed.size() <= bytes.size(), "never more bytes than characters");
    if (tarnbeck::FitsWindows874(bytes)) {
        Require(tarnbeck::Windows874ToUtf8(narrowed) == bytes, "text that fits comes back");
    }

    Require(tarnbeck::IsValidUtf8(tarnbeck::reghive::Utf16LeToUtf8(bytes)),
            "UTF-16 data decodes to well-formed UTF-8");
    return 0;
}
