#include "RegistryHive.h"

#include <cstdio>
#include <utility>

namespace tarnbeck::reghive {

namespace {

char FoldAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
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

Key* Key::Child(std::string_view childName) const {
    for (const auto& child : children) {
        if (SameName(child->name, childName)) {
            return child.get();
        }
    }
    return nullptr;
}

Key& Key::ChildOrNew(std::string_view childName, bool& created) {
    if (Key* found = Child(childName)) {
        return *found;
    }
    children.push_back(std::make_unique<Key>());
    children.back()->name = std::string(childName);
    created = true;
    return *children.back();
}

Value* Key::Find(std::string_view valueName) {
    for (auto& value : values) {
        if (SameName(value.name, valueName)) {
            return &value;
        }
    }
    return nullptr;
}

Hive::Hive() {
    for (std::size_t i = 0; i < roots.size(); ++i) {
        roots[i].name = std::string(kRootNames[i]);
    }
}

Key* Hive::Find(RegHandle root, const std::vector<std::string>& path) {
    Key* key = &Root(root);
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

bool IsValidUtf8(std::string_view text) {
    // A round trip through the decoder would be lossy; check the structure directly.
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        }
        if ((b & 0xE0) == 0xC0) {
            length = 2;
            cp = b & 0x1Fu;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3;
            cp = b & 0x0Fu;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4;
            cp = b & 0x07u;
        } else {
            return false;
        }
        if (text.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (c & 0x3Fu);
        }
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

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
    if (s.empty()) {
        return true;
    }
    while (true) {
        const std::size_t comma = s.find(',');
        const std::string_view token = Trim(s.substr(0, comma));
        std::uint32_t byte = 0;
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
    if (!rhs.empty() && rhs.front() == '"') {
        std::size_t pos = 0;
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

bool ParseHive(std::string_view text, Hive& hive) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    if (!IsValidUtf8(text)) {
        return false;
    }
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    }
    if (lines.empty()) {
        return true;  // an empty file holds no keys
    }
    if (Trim(lines[0]) != "REGEDIT4") {
        return false;
    }
    Key* current = nullptr;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = Trim(lines[i]);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            if (line.size() < 3 || line.back() != ']' || line[1] == '-') {
                return false;
            }
            std::string_view path = line.substr(1, line.size() - 2);
            const std::size_t slash = path.find('\\');
            RegHandle root = 0;
            if (!RootFromName(path.substr(0, slash), root)) {
                return false;
            }
            current = &hive.Root(root);
            path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
            bool created = false;
            while (slash != std::string_view::npos) {
                const std::size_t next = path.find('\\');
                const std::string_view part = path.substr(0, next);
                if (part.empty()) {
                    return false;
                }
                current = &current->ChildOrNew(part, created);
                if (next == std::string_view::npos) {
                    break;
                }
                path = path.substr(next + 1);
            }
            continue;
        }
        if (current == nullptr || (line.front() != '"' && line.front() != '@')) {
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
        std::string rhs(Trim(line.substr(pos + 1)));
        // hex data may go on over several lines, each ending with a backslash.
        while (rhs.starts_with("hex") && !rhs.empty() && rhs.back() == '\\') {
            rhs.pop_back();
            if (++i >= lines.size()) {
                return false;
            }
            rhs += Trim(lines[i]);
        }
        if (!ParseData(rhs, value)) {
            return false;
        }
        if (Value* existing = current->Find(value.name)) {
            existing->type = value.type;
            existing->data = std::move(value.data);
        } else {
            current->values.push_back(std::move(value));
        }
    }
    return true;
}

// ---- Writing ----

namespace {

void AppendQuoted(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

void AppendHex(std::string& out, std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            out.push_back(',');
        }
        const auto b = static_cast<unsigned char>(bytes[i]);
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
}

// A text value that another tool wrote as bytes may hold what a quoted text can't (a
// NUL, a line break, bytes that are no UTF-8); it is then written back as bytes, so the
// hive stays readable.
bool FitsQuoted(std::string_view data) {
    return data.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos &&
           IsValidUtf8(data);
}

void AppendKey(std::string& out, const Key& key, const std::string& path) {
    out += "\n[" + path + "]\n";
    for (const auto& value : key.values) {
        if (value.name.empty()) {
            out.push_back('@');
        } else {
            AppendQuoted(out, value.name);
        }
        out.push_back('=');
        if (value.type == kRegSz && FitsQuoted(value.data)) {
            AppendQuoted(out, value.data);
        } else if (value.type == kRegDword && value.data.size() == 4) {
            std::uint32_t number = 0;
            for (int i = 3; i >= 0; --i) {
                number = (number << 8) | static_cast<unsigned char>(value.data[i]);
            }
            char text[16];
            std::snprintf(text, sizeof text, "dword:%08x", number);
            out += text;
        } else {
            if (value.type == kRegBinary) {
                out += "hex:";
            } else {
                char text[24];
                std::snprintf(text, sizeof text, "hex(%x):", value.type);
                out += text;
            }
            AppendHex(out, value.data);
        }
        out.push_back('\n');
    }
    for (const auto& child : key.children) {
        AppendKey(out, *child, path + "\\" + child->name);
    }
}

}  // namespace

std::string SerializeHive(const Hive& hive) {
    std::string out = "REGEDIT4\n";
    for (const auto& root : hive.roots) {
        if (!root.values.empty() || !root.children.empty()) {
            AppendKey(out, root, root.name);
        }
    }
    return out;
}

}  // namespace tarnbeck::reghive
