#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RegistryStore.h"

// The registry held in memory, and its text form: the registry editor's import and export
// syntax (REGEDIT4 or "Windows Registry Editor Version 5.00"), as UTF-8 text. Pure
// functions on strings; the bytes of the file and reading and writing it are the file
// store's business.
//
// A parsed hive keeps the text it came from, so that writing it back changes only what
// the program changed: every other line (values the program does not know, comments,
// blank lines, the spelling and layout of the editor) stays as it was, byte for byte.
namespace tarnbeck::reghive {

inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;

inline constexpr std::array<std::string_view, 7> kRootNames = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};

inline constexpr std::string_view kRegedit4Header = "REGEDIT4";
inline constexpr std::string_view kVersion5Header = "Windows Registry Editor Version 5.00";

inline bool IsRootHandle(RegHandle h) {
    return h >= HKEY_CLASSES_ROOT_HANDLE && h <= HKEY_DYN_DATA_HANDLE;
}

// Registry names ignore the case of ASCII letters.
bool SameName(std::string_view a, std::string_view b);

inline constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);

// Names and texts in UTF-8, as in the text.
struct Value {
    std::string name;
    std::uint32_t type = kRegSz;
    // A quoted text ("name"="text"): the text, without the terminator the registry adds.
    // Any other form: the bytes as the text gives them (text types in the file's own data
    // encoding: UTF-16 LE in version 5 files, the file's 8-bit encoding in REGEDIT4 ones).
    std::string data;
    bool quoted = true;

    // Where the value's lines are in the parsed text (line ends included), kNowhere for a
    // value the program added; `changed` when the program gave it new data.
    std::size_t at = kNowhere;
    std::size_t length = 0;
    bool changed = false;
};

// Finds names case-insensitively in constant time: an open-addressing table of positions
// in a list that its owner keeps.
class NameIndex {
  public:
    // The position of `name`, or kNowhere; `nameAt(position)` gives the name kept there.
    template <typename NameAt>
    std::size_t Find(std::string_view name, const NameAt& nameAt) const {
        if (slots_.empty()) {
            return kNowhere;
        }
        const std::uint32_t hash = Hash(name);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.position == kEmpty) {
                return kNowhere;
            }
            if (slot.hash == hash && SameName(nameAt(slot.position), name)) {
                return slot.position;
            }
        }
    }
    // Records `name` at `position`; the name must not be in the index yet.
    void Add(std::string_view name, std::size_t position);

  private:
    struct Slot {
        std::uint32_t hash;
        std::uint32_t position;
    };
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    static std::uint32_t Hash(std::string_view name);
    void Place(Slot slot);

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

class Key {
  public:
    explicit Key(std::string name = {}) : name_(std::move(name)) {}
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    Key(Key&&) = default;
    Key& operator=(Key&&) = default;

    const std::string& name() const { return name_; }
    // Values in the order they were first written; a later line of the same name
    // replaced the data of the first.
    const std::vector<Value>& values() const { return values_; }
    const std::vector<std::unique_ptr<Key>>& children() const { return children_; }

    Key* Child(std::string_view childName) const;
    // The child of that name, added when there is none (and then `created` is set).
    Key& ChildOrNew(std::string_view childName, bool& created);
    const Value* Find(std::string_view valueName) const;

    // Stores a quoted text, replacing the value of that name (whose spelling stays); true
    // when that changed the key. Names and texts must hold no CR, LF or NUL, which no line
    // of the file could carry (std::invalid_argument otherwise).
    bool SetText(std::string valueName, std::string text);
    // Stores a value in its byte form (written as hex(type):..), replacing the value of that
    // name; true when that changed the key. For a text that no line can carry, given in the
    // file's data encoding with its terminator. The name must hold no CR, LF or NUL.
    bool SetBytes(std::string valueName, std::uint32_t type, std::string bytes);

  private:
    friend class HiveParser;
    friend class HiveWriter;

    // The child of that name, added when there is none; `byProgram` marks it as new.
    Key& Descend(std::string_view childName, bool& created, bool byProgram);
    // Adds a value read from the text, or gives a name read before its new data.
    void Put(Value value);

    std::string name_;
    std::vector<Value> values_;
    std::vector<std::unique_ptr<Key>> children_;
    NameIndex valueIndex_;
    NameIndex childIndex_;
    // Where the text has this key: just after the last value line of its last section
    // (new values go there), or kNowhere when no section of the text names it.
    std::size_t valuesEnd_ = kNowhere;
    bool added_ = false;  // created by the program after the parse
};

struct Hive {
    std::array<Key, kRootNames.size()> roots;
    // The text the hive was parsed from; empty for a hive that has no file yet.
    std::string source;
    // The header and line end of the text, kept for everything that is written.
    bool version5 = false;
    std::string lineEnd = "\n";

    Hive();
    Key& Root(RegHandle h) { return roots[h - HKEY_CLASSES_ROOT_HANDLE]; }
    const Key& Root(RegHandle h) const { return roots[h - HKEY_CLASSES_ROOT_HANDLE]; }
    // The key at `path` below a root, or null when a key on the way is missing.
    Key* Find(RegHandle root, const std::vector<std::string>& path);
    const Key* Find(RegHandle root, const std::vector<std::string>& path) const;
};

// Reads a registry file's text (UTF-8, without a byte order mark): the header "REGEDIT4"
// or "Windows Registry Editor Version 5.00", then "[ROOT\path]" sections and value lines
// ("name"="text" with \\ and \" escaped, @ for the unnamed value, dword:, hex: and
// hex(n): data, hex going on over lines that end with a backslash), ";" comments and blank
// lines, ending in CRLF or LF. An empty text is an empty hive. False for anything else,
// including text that is not UTF-8 or holds a NUL. `hive` must be newly made; it keeps the
// text.
bool ParseHive(std::string text, Hive& hive);

// The hive as text. A parsed hive gives its text back with only the program's changes:
// a changed value's lines replaced, new values after the last value of their key's last
// section, new keys in sections at the end (with every key above them that no section
// names). A hive without a text is written afresh, as SerializeHiveAfresh does.
std::string SerializeHive(const Hive& hive);

// The hive written out in full in the program's own layout: the header, then a blank line
// and a section for every key, parents before children, in the order the keys were added;
// a root key that holds nothing gets no section. Long hex data is wrapped as the registry
// editor wraps it (lines of about 80 columns, continued with a backslash and indented by
// two spaces).
std::string SerializeHiveAfresh(const Hive& hive);

}  // namespace tarnbeck::reghive
