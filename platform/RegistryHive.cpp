/*
 * Holds a registry export in memory as a tree of keys under fixed roots, parses .reg text into it
 * and writes it back. Names compare with ASCII case folded, and each key finds its children and
 * values through an open-addressing hash index of their positions. The parser keeps the text in
 * the hive and records the span of each value's lines and where each key's last value ends. The
 * writer uses those offsets to splice changed and new value lines into the kept text, and appends
 * sections for keys the text lacks, so comments and layout survive. With no kept text it writes
 * the whole file anew, so the source must stay as parsed until the hive is written.
 */
#include "platform/RegistryHive.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "platform/Utf8.h"

namespace tarnbeck::reghive {

namespace {

// Only ASCII letters fold, and bytes of other characters stay as they are, so 'É' and 'é' are
// different names.
char FoldAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// These are the three bytes a .reg line cannot carry inside a name or a string; the explicit
// length keeps the NUL in the set.
bool HoldsLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos;
}

}  // namespace

// ---- The hive in memory ----

// UTF-8 never has ASCII bytes inside a multi-byte character, so folding byte by byte is
// safe.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

std::uint32_t NameIndex::Hash(std::string_view name) {
    // Folding before hashing gives names that differ only in ASCII case the same hash, which the
    // case-insensitive lookup needs.
    std::uint32_t hash = 2166136261u;  // FNV-1a over the folded bytes
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(FoldAscii(c))) * 16777619u;
    }
    return hash;
}

void NameIndex::Place(Slot slot) {
    // Slot counts start at 8 and double, so they are always a power of two and the mask wraps the
    // probe. The load stays at most half, so an empty slot always ends the loop.
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = slot.hash & mask;
    while (slots_[i].position != kEmpty) {
        i = (i + 1) & mask;
    }
    slots_[i] = slot;
}

void NameIndex::Add(std::string_view name, std::size_t position) {
    // Positions are stored in 32 bits, and kEmpty marks a free slot, so a position at or beyond it
    // cannot be held.
    if (position >= kEmpty) {
        throw std::length_error("too many registry names in one key");
    }
    // Grows before the new entry would fill more than half the slots: at 4 entries in 8 slots,
    // adding a fifth doubles the table to 16. Old slots are placed again by their stored hash,
    // without hashing names again. There is no duplicate check, so callers look the name up first.
    if ((count_ + 1) * 2 > slots_.size()) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(8, old.size() * 2), Slot{0, kEmpty});
        for (const Slot& slot : old) {
            if (slot.position != kEmpty) {
                Place(slot);
            }
        }
    }
    Place(Slot{Hash(name), static_cast<std::uint32_t>(position)});
    ++count_;
}

Key* Key::Child(std::string_view childName) const {
    const std::size_t i =
        childIndex_.Find(childName, [this](std::size_t k) { return children_[k]->name_; });
    return i == kNowhere ? nullptr : children_[i].get();
}

Key& Key::Descend(std::string_view childName, bool& created, bool byProgram) {
    // An existing child is returned and `created` is left untouched, so callers set it to false
    // first.
    if (Key* found = Child(childName)) {
        return *found;
    }
    children_.push_back(std::make_unique<Key>(std::string(childName)));
    childIndex_.Add(childName, children_.size() - 1);
    // Marks keys the program made, as against keys the parser read, so the writer gives them a
    // section of their own.
    children_.back()->added_ = byProgram;
    created = true;
    return *children_.back();
}

Key& Key::ChildOrNew(std::string_view childName, bool& created) {
    return Descend(childName, created, true);
}

const Value* Key::Find(std::string_view valueName) const {
    const std::size_t i =
        valueIndex_.Find(valueName, [this](std::size_t k) { return values_[k].name; });
    return i == kNowhere ? nullptr : &values_[i];
}

void Key::Put(Value value) {
    const std::size_t i =
        valueIndex_.Find(value.name, [this](std::size_t k) { return values_[k].name; });
    if (i == kNowhere) {
        values_.push_back(std::move(value));
        valueIndex_.Add(values_.back().name, values_.size() - 1);
        return;
    }
    // A later line of the same name wins, as on import; the first spelling stays.
    Value& kept = values_[i];
    value.name = std::move(kept.name);
    // The later line's position and length come along too, so a rewrite of this value replaces the
    // later line.
    kept = std::move(value);
}

bool Key::SetText(std::string valueName, std::string text) {
    if (HoldsLineBreakOrNul(valueName) || HoldsLineBreakOrNul(text)) {
        throw std::invalid_argument("a registry text with a line break or NUL");
    }
    const std::size_t i =
        valueIndex_.Find(valueName, [this](std::size_t k) { return values_[k].name; });
    if (i == kNowhere) {
        values_.push_back(Value{std::move(valueName), kRegSz, std::move(text)});
        valueIndex_.Add(values_.back().name, values_.size() - 1);
        return true;
    }
    Value& value = values_[i];
    // Returns false, with `changed` left as it was, when the value already holds this quoted text,
    // so no edit is made.
    if (value.quoted && value.type == kRegSz && value.data == text) {
        return false;
    }
    // A value of another type turns into a quoted string in place, and keeps the first spelling of
    // its name. The `changed` flag makes the writer rewrite its lines.
    value.type = kRegSz;
    value.quoted = true;
    value.data = std::move(text);
    value.changed = true;
    return true;
}

bool Key::SetBytes(std::string valueName, std::uint32_t type, std::string bytes) {
    // Only the name is checked, since the bytes are written as hex digits and may hold anything.
    if (HoldsLineBreakOrNul(valueName)) {
        throw std::invalid_argument("a registry name with a line break or NUL");
    }
    const std::size_t i =
        valueIndex_.Find(valueName, [this](std::size_t k) { return values_[k].name; });
    if (i == kNowhere) {
        values_.push_back(Value{std::move(valueName), type, std::move(bytes), false});
        valueIndex_.Add(values_.back().name, values_.size() - 1);
        return true;
    }
    Value& value = values_[i];
    // As in SetText, returns false when the value already holds these bytes, unquoted and of this
    // type; otherwise it becomes hex data in place.
    if (!value.quoted && value.type == type && value.data == bytes) {
        return false;
    }
    value.type = type;
    value.quoted = false;
    value.data = std::move(bytes);
    value.changed = true;
    return true;
}

Hive::Hive() {
    // Roots follow the order of kRootNames, which is also the order in which RootFromName maps
    // names to handles from HKEY_CLASSES_ROOT_HANDLE upward.
    for (std::size_t i = 0; i < roots.size(); ++i) {
        roots[i] = Key(std::string(kRootNames[i]));
    }
}

Key* Hive::Find(RegHandle root, const std::vector<std::string>& path) {
    // The const overload does the walk; this object is non-const here, so casting the result back
    // is allowed.
    return const_cast<Key*>(std::as_const(*this).Find(root, path));
}

const Key* Hive::Find(RegHandle root, const std::vector<std::string>& path) const {
    // An empty path gives the root itself, and the first missing part gives null.
    const Key* key = &Root(root);
    for (const auto& part : path) {
        key = key->Child(part);
        if (key == nullptr) {
            return nullptr;
        }
    }
    return key;
}

// ---- Parsing ----

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// Reads a quoted string starting at s[pos] == '"'; only \\ and \" are escapes.
bool ParseQuoted(std::string_view s, std::size_t& pos, std::string& out) {
    // On success, `pos` is just past the closing quote, so the caller can check what follows. For
    // example, "a\"b" gives a"b. Any other backslash, or a missing closing quote, fails.
    if (pos >= s.size() || s[pos] != '"') {
        return false;
    }
    ++pos;
    out.clear();
    while (pos < s.size()) {
        const char c = s[pos++];
        if (c == '"') {
            return true;
        }
        if (c == '\\') {
            if (pos >= s.size() || (s[pos] != '\\' && s[pos] != '"')) {
                return false;
            }
            out.push_back(s[pos++]);
        } else {
            out.push_back(c);
        }
    }
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = FoldAscii(c);
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool ParseHexNumber(std::string_view s, std::uint32_t& out, std::size_t maxDigits) {
    // Allows at most maxDigits digits, so 8 digits fill a 32-bit number without overflow; an empty
    // field fails.
    if (s.empty() || s.size() > maxDigits) {
        return false;
    }
    out = 0;
    for (const char c : s) {
        const int d = HexDigit(c);
        if (d < 0) {
            return false;
        }
        out = (out << 4) | static_cast<std::uint32_t>(d);
    }
    return true;
}

bool ParseHexBytes(std::string_view s, std::string& out) {
    out.clear();
    s = Trim(s);
    // An empty list is valid and gives no bytes; it is what the writer puts out for empty data.
    if (s.empty()) {
        return true;
    }
    while (true) {
        const std::size_t comma = s.find(',');
        const std::string_view token = Trim(s.substr(0, comma));
        std::uint32_t byte = 0;
        // Each byte takes exactly two digits, so "1" fails, and so does a trailing comma, which
        // leaves an empty token.
        if (token.size() != 2 || !ParseHexNumber(token, byte, 2)) {
            return false;
        }
        out.push_back(static_cast<char>(byte));
        if (comma == std::string_view::npos) {
            return true;
        }
        s = s.substr(comma + 1);
    }
}

// The right-hand side of a value line: "text", dword:hhhhhhhh, hex:.. or hex(n):..
bool ParseData(std::string_view rhs, Value& value) {
    value.quoted = !rhs.empty() && rhs.front() == '"';
    if (value.quoted) {
        std::size_t pos = 0;
        // Nothing but blanks may follow the closing quote.
        if (!ParseQuoted(rhs, pos, value.data) || !Trim(rhs.substr(pos)).empty()) {
            return false;
        }
        value.type = kRegSz;
        return true;
    }
    if (rhs.starts_with("dword:")) {
        std::uint32_t number = 0;
        if (!ParseHexNumber(Trim(rhs.substr(6)), number, 8)) {
            return false;
        }
        value.type = kRegDword;
        value.data.clear();
        // The number is stored little-endian: dword:00000102 gives the bytes 02 01 00 00.
        for (int i = 0; i < 4; ++i) {
            value.data.push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
        }
        return true;
    }
    if (rhs.starts_with("hex:")) {
        value.type = kRegBinary;
        return ParseHexBytes(rhs.substr(4), value.data);
    }
    if (rhs.starts_with("hex(")) {
        const std::size_t close = rhs.find("):");
        std::uint32_t type = 0;
        // The type sits between "hex(" and "):" as up to 8 hex digits; "hex():" gives an empty
        // number and fails.
        if (close == std::string_view::npos || !ParseHexNumber(rhs.substr(4, close - 4), type, 8)) {
            return false;
        }
        value.type = type;
        return ParseHexBytes(rhs.substr(close + 2), value.data);
    }
    return false;
}

bool RootFromName(std::string_view name, RegHandle& root) {
    for (std::size_t i = 0; i < kRootNames.size(); ++i) {
        if (SameName(kRootNames[i], name)) {
            root = HKEY_CLASSES_ROOT_HANDLE + static_cast<RegHandle>(i);
            return true;
        }
    }
    return false;
}

}  // namespace

// One pass over the text, line by line; every name is found through its key's index, so
// the time grows with the length of the text only.
class HiveParser {
  public:
    // The parser reads a view of hive.source, and the offsets it stores in keys and values point
    // into that text.
    explicit HiveParser(Hive& hive) : hive_(hive), text_(hive.source) {}

    bool Run() {
        // Invalid UTF-8, or a NUL anywhere, rejects the whole file before any line is read.
        if (!IsValidUtf8(text_) || text_.find('\0') != std::string_view::npos) {
            return false;
        }
        // Nothing is set on the hive then, so version5 and lineEnd keep whatever values they had.
        if (text_.empty()) {
            return true;  // an empty file holds no keys
        }
        std::string_view header;
        if (!NextLine(header)) {
            return false;
        }
        header = Trim(header);
        if (header != kRegedit4Header && header != kVersion5Header) {
            return false;
        }
        hive_.version5 = header == kVersion5Header;
        // The header's own line end becomes the file's, so a header ending in CR LF gives CRLF. A
        // file that is only the header takes CRLF for version 5 and LF for REGEDIT4.
        if (pos_ >= 2 && text_[pos_ - 1] == '\n') {
            hive_.lineEnd = text_[pos_ - 2] == '\r' ? "\r\n" : "\n";
        } else {
            hive_.lineEnd = hive_.version5 ? "\r\n" : "\n";
        }
        while (pos_ < text_.size()) {
            const std::size_t lineStart = pos_;
            std::string_view line;
            if (!NextLine(line)) {
                return false;
            }
            line = Trim(line);
            // Blank lines and lines starting with ';' are skipped and move no key's end.
            if (line.empty() || line.front() == ';') {
                continue;
            }
            if (line.front() == '[') {
                if (!Section(line)) {
                    return false;
                }
                // New values for a key that has none yet go right after its section line, and each
                // value line moves this on. A key whose section appears twice gets its new values
                // after the later one.
                current_->valuesEnd_ = pos_;
                continue;
            }
            if (current_ == nullptr || !ValueLine(line, lineStart)) {
                return false;
            }
        }
        return true;
    }

  private:
    // The next line without its line end (LF, or CR LF); false for a CR anywhere else.
    bool NextLine(std::string_view& line) {
        const std::size_t nl = text_.find('\n', pos_);
        const std::size_t end = nl == std::string_view::npos ? text_.size() : nl;
        line = text_.substr(pos_, end - pos_);
        pos_ = nl == std::string_view::npos ? text_.size() : nl + 1;
        // Only one CR, right before the LF or at the very end of the text, counts as part of the
        // line end.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        return line.find('\r') == std::string_view::npos;
    }

    bool Section(std::string_view line) {
        // Needs at least one character between the brackets; a name starting with '-' is refused.
        if (line.size() < 3 || line.back() != ']' || line[1] == '-') {
            return false;
        }
        std::string_view path = line.substr(1, line.size() - 2);
        std::size_t slash = path.find('\\');
        RegHandle root = 0;
        // The root is the part before the first backslash, matched without regard to case.
        if (!RootFromName(path.substr(0, slash), root)) {
            return false;
        }
        current_ = &hive_.Root(root);
        bool created = false;
        while (slash != std::string_view::npos) {
            path.remove_prefix(slash + 1);
            slash = path.find('\\');
            const std::string_view part = path.substr(0, slash);
            // An empty part, as from a doubled or trailing backslash, fails.
            if (part.empty()) {
                return false;
            }
            // Passing false means keys read from the text are not marked as added, including
            // parents that the path only implies.
            current_ = &current_->Descend(part, created, false);
        }
        return true;
    }

    bool ValueLine(std::string_view line, std::size_t lineStart) {
        if (line.front() != '"' && line.front() != '@') {
            return false;
        }
        Value value;
        std::size_t pos = 0;
        if (line.front() == '@') {
            pos = 1;
        } else if (!ParseQuoted(line, pos, value.name)) {
            return false;
        }
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) {
            ++pos;
        }
        if (pos >= line.size() || line[pos] != '=') {
            return false;
        }
        std::string_view rhs = Trim(line.substr(pos + 1));
        // hex data may go on over several lines, each ending with a backslash.
        if (rhs.starts_with("hex") && rhs.back() == '\\') {
            // The pieces are joined without their backslashes and, being trimmed, without the
            // continuation indent: "hex:01,\" followed by "  02" gives "hex:01,02".
            joined_.assign(rhs.substr(0, rhs.size() - 1));
            while (true) {
                std::string_view next;
                // Running out of text while a backslash still asks for more fails the parse.
                if (pos_ >= text_.size() || !NextLine(next)) {
                    return false;
                }
                next = Trim(next);
                const bool more = !next.empty() && next.back() == '\\';
                joined_.append(more ? next.substr(0, next.size() - 1) : next);
                if (!more) {
                    break;
                }
            }
            // rhs now views joined_, which stays untouched until the next value line.
            rhs = joined_;
        }
        if (!ParseData(rhs, value)) {
            return false;
        }
        // The span runs from the line's raw start, leading blanks included, through the line end
        // of its last line, so a rewrite replaces every line the value took.
        value.at = lineStart;
        value.length = pos_ - lineStart;
        current_->Put(std::move(value));
        current_->valuesEnd_ = pos_;
        return true;
    }

    Hive& hive_;
    std::string_view text_;
    std::size_t pos_ = 0;
    Key* current_ = nullptr;
    std::string joined_;  // hex data gathered from its lines, reused from value to value
};

bool ParseHive(std::string text, Hive& hive) {
    // The text stays in the hive for the writer; when parsing fails, the hive holds what was read
    // before the failing line.
    hive.source = std::move(text);
    return HiveParser(hive).Run();
}

// ---- Writing ----

class HiveWriter {
  public:
    // lineEnd_ refers to the hive's own string, so the writer must not outlive the hive.
    explicit HiveWriter(const Hive& hive) : hive_(hive), lineEnd_(hive.lineEnd) {}

    std::string Afresh() {
        // The kept source is ignored here: its comments and layout are lost, and everything is
        // written in the hive's own order.
        std::string out(hive_.version5 ? kVersion5Header : kRegedit4Header);
        out += lineEnd_;
        for (const Key& root : hive_.roots) {
            // A root with neither values nor children is left out; any key below a root is
            // written, even an empty one.
            if (!root.values_.empty() || !root.children_.empty()) {
                AppendKeyAfresh(out, root, root.name_);
            }
        }
        return out;
    }

    std::string Edited() {
        std::vector<Edit> edits;
        std::vector<std::string> sections;
        for (const Key& root : hive_.roots) {
            CollectChanges(root, root.name_, edits, sections);
        }
        // An insertion goes before a replacement that starts at the same place.
        std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
            // The splice loop needs each edit to start at or after the cursor; if a replacement
            // came first, the cursor would already be past an insertion at its start.
            return a.at != b.at ? a.at < b.at : a.length < b.length;
        });
        const std::string_view source = hive_.source;
        std::string out;
        out.reserve(source.size() + 256);
        std::size_t cursor = 0;
        for (const Edit& edit : edits) {
            // Source text between edits is copied unchanged.
            out.append(source.substr(cursor, edit.at - cursor));
            out.append(edit.text);
            cursor = edit.at + edit.length;
        }
        out.append(source.substr(cursor));
        if (!sections.empty()) {
            for (const std::string& section : sections) {
                // Each new section starts on a line of its own, after one blank line.
                out += LineEndAfter(out);
                if (!EndsWithBlankLine(out)) {
                    out += lineEnd_;  // sections are set apart by a blank line
                }
                out += section;
            }
            // The editor ends its files with a blank line; such a file keeps it.
            if (EndsWithBlankLine(source) && !EndsWithBlankLine(out)) {
                out += lineEnd_;
            }
        }
        return out;
    }

  private:
    struct Edit {
        std::size_t at;
        std::size_t length;
        std::string text;
    };

    // What ends the last line of `text` before more is added: nothing when it has its line
    // end, LF after a lone CR at the end of the file, otherwise the file's line end.
    std::string_view LineEndAfter(std::string_view text) const {
        if (text.empty() || text.back() == '\n') {
            return {};
        }
        return text.back() == '\r' ? std::string_view("\n") : std::string_view(lineEnd_);
    }

    static bool EndsWithBlankLine(std::string_view text) {
        return text.ends_with("\n\n") || text.ends_with("\n\r\n");
    }

    // Gathers the edits of the key's lines and of its descendants', and the new sections
    // they need, parents first; true when the key or one below it got a new section.
    bool CollectChanges(const Key& key, const std::string& path, std::vector<Edit>& edits,
                        std::vector<std::string>& sections) {
        const std::string_view source = hive_.source;
        // A valuesEnd_ other than kNowhere means the parser read this key's section, so new lines
        // can go after its last value.
        const bool inText = key.valuesEnd_ != kNowhere;
        std::string added;
        for (const Value& value : key.values_) {
            // A value with no place in the source is new and goes among the key's added lines; a
            // changed value replaces exactly its old span.
            if (value.at == kNowhere) {
                AppendValue(added, value);
            } else if (value.changed) {
                std::string line;
                AppendValue(line, value);
                // A value on the file's last line, with no line end, is rewritten without one, so
                // the file's ending stays as it was.
                if (source[value.at + value.length - 1] != '\n') {
                    line.resize(line.size() - lineEnd_.size());  // the file's last line
                }
                edits.push_back(Edit{value.at, value.length, std::move(line)});
            }
        }
        if (inText && !added.empty()) {
            // When the key's last value is the file's unended last line, that line is ended first,
            // so the new values start on a line of their own.
            added.insert(0, LineEndAfter(source.substr(0, key.valuesEnd_)));
            edits.push_back(Edit{key.valuesEnd_, 0, std::move(added)});
        }
        // The key's own section goes at this index, before the sections its descendants add, so
        // parents come first in the output.
        const std::size_t mine = sections.size();
        bool below = false;
        for (const auto& child : key.children_) {
            // The call comes first, so every child is visited even once `below` is true.
            below = CollectChanges(*child, path + "\\" + child->name_, edits, sections) || below;
        }
        // A key the text lacks gets a section when the program made it, when it has new values, or
        // when a key below got one. So a parent that the text only implies still gets its header
        // line.
        const bool needsSection = !inText && (key.added_ || !added.empty() || below);
        if (needsSection) {
            std::string section = "[" + path + "]" + lineEnd_ + added;
            sections.insert(sections.begin() + static_cast<std::ptrdiff_t>(mine),
                            std::move(section));
        }
        return needsSection || below;
    }

    void AppendKeyAfresh(std::string& out, const Key& key, const std::string& path) {
        out += lineEnd_;
        out += "[" + path + "]";
        out += lineEnd_;
        for (const Value& value : key.values_) {
            AppendValue(out, value);
        }
        for (const auto& child : key.children_) {
            AppendKeyAfresh(out, *child, path + "\\" + child->name_);
        }
    }

    static void AppendQuoted(std::string& out, std::string_view text) {
        out.push_back('"');
        for (const char c : text) {
            if (c == '\\' || c == '"') {
                out.push_back('\\');
            }
            out.push_back(c);
        }
        out.push_back('"');
    }

    static std::size_t Columns(std::string_view utf8) {
        // Counts the bytes that are not UTF-8 continuation bytes, that is, characters: "é" is two
        // bytes but one column.
        return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    }

    // Hex data as the registry editor writes it: a line is broken after the comma that
    // takes it to 77 columns or more, and goes on indented by two spaces.
    void AppendHex(std::string& out, std::size_t lineStart, std::string_view bytes) {
        static constexpr char kDigits[] = "0123456789abcdef";
        static constexpr std::size_t kMaxColumns = 77;
        // The line so far, from the name through "hex:", counts too. For "A"=hex: the columns
        // start at 8, the first break comes after the 23rd byte (8 + 23 × 3 = 77), and each later
        // line holds 25 bytes.
        std::size_t columns = Columns(std::string_view(out).substr(lineStart));
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            out.push_back(kDigits[b >> 4]);
            out.push_back(kDigits[b & 0x0F]);
            // The last byte takes no comma and no backslash, so the value's final line never asks
            // for a continuation.
            if (i + 1 == bytes.size()) {
                break;
            }
            out.push_back(',');
            columns += 3;
            if (columns >= kMaxColumns) {
                out += "\\";
                out += lineEnd_;
                out += "  ";
                columns = 2;
            }
        }
    }

    void AppendValue(std::string& out, const Value& value) {
        const std::size_t lineStart = out.size();
        if (value.name.empty()) {
            out.push_back('@');
        } else {
            AppendQuoted(out, value.name);
        }
        out.push_back('=');
        if (value.quoted) {
            AppendQuoted(out, value.data);
        } else if (value.type == kRegDword && value.data.size() == 4) {
            std::uint32_t number = 0;
            for (int i = 3; i >= 0; --i) {
                number = (number << 8) | static_cast<unsigned char>(value.data[i]);
            }
            char text[16];
            // Prints eight lower-case digits, so 258 gives dword:00000102.
            std::snprintf(text, sizeof text, "dword:%08x", number);
            out += text;
        } else {
            if (value.type == kRegBinary) {
                out += "hex:";
            } else {
                char text[24];
                // The type is written in lower-case hex, which ParseHexNumber reads back.
                std::snprintf(text, sizeof text, "hex(%x):", value.type);
                out += text;
            }
            AppendHex(out, lineStart, value.data);
        }
        out += lineEnd_;
    }

    const Hive& hive_;
    const std::string& lineEnd_;
};

std::string SerializeHive(const Hive& hive) {
    // With no kept text, there is nothing to splice into, so the file is written anew.
    return hive.source.empty() ? HiveWriter(hive).Afresh() : HiveWriter(hive).Edited();
}

std::string SerializeHiveAfresh(const Hive& hive) {
    // Writes anew even when text is kept, which drops its comments and layout.
    return HiveWriter(hive).Afresh();
}

}  // namespace tarnbeck::reghive
