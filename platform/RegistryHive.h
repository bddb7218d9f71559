#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "RegistryStore.h"

// The registry held in memory, and its text form: REGEDIT4 syntax in UTF-8. Pure functions
// on strings; reading and writing the file is the file store's business.
namespace tarnbeck::reghive {

inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;

inline constexpr std::array<std::string_view, 7> kRootNames = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};

inline bool IsRootHandle(RegHandle h) {
    return h >= HKEY_CLASSES_ROOT_HANDLE && h <= HKEY_DYN_DATA_HANDLE;
}

// Registry names ignore the case of ASCII letters.
bool SameName(std::string_view a, std::string_view b);

// Names and string data in UTF-8, as in the file.
struct Value {
    std::string name;
    std::uint32_t type = kRegSz;
    std::string data;  // UTF-8 text for REG_SZ, raw bytes for the other types
};

struct Key {
    std::string name;
    std::vector<Value> values;
    std::vector<std::unique_ptr<Key>> children;

    Key* Child(std::string_view childName) const;
    // The child of that name, added when there is none (and then `created` is set).
    Key& ChildOrNew(std::string_view childName, bool& created);
    Value* Find(std::string_view valueName);
};

struct Hive {
    std::array<Key, kRootNames.size()> roots;

    Hive();
    Key& Root(RegHandle h) { return roots[h - HKEY_CLASSES_ROOT_HANDLE]; }
    // The key at `path` below a root, or null when a key on the way is missing.
    Key* Find(RegHandle root, const std::vector<std::string>& path);
};

// Reads a hive file's text: an optional UTF-8 byte order mark, "REGEDIT4", then sections
// and value lines (CRLF or LF, ";" comments, "dword:" and "hex:" / "hex(n):" data, hex
// continued over lines ending with a backslash). An empty text is an empty hive. False for
// anything else, including text that is not valid UTF-8.
bool ParseHive(std::string_view text, Hive& hive);

// The hive as the file stores it: "REGEDIT4", then a blank line and a section for every
// key, parents before children, in the order the keys were added. A root key that holds
// nothing gets no section.
std::string SerializeHive(const Hive& hive);

}  // namespace tarnbeck::reghive
