#include "FileRegistryStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "Windows874.h"

namespace tarnbeck {

namespace {

constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kKeyQueryValue = 0x0001;
constexpr std::uint32_t kKeySetValue = 0x0002;
constexpr std::uint32_t kKeyAllAccess = 0xF003F;
constexpr std::size_t kMaxKeyNameBytes = 255;
// The program's hive holds a handful of values; a file this large is not one of ours.
constexpr off_t kMaxHiveBytes = 16 * 1024 * 1024;

constexpr std::array<std::string_view, 7> kRootNames = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};

bool IsRootHandle(RegHandle h) {
    return h >= HKEY_CLASSES_ROOT_HANDLE && h <= HKEY_DYN_DATA_HANDLE;
}

char FoldAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Registry names ignore the case of ASCII letters; UTF-8 never has ASCII bytes inside a
// multi-byte character, so folding byte by byte is safe.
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

// ---- The hive in memory: names and string data in UTF-8, as in the file. ----

struct Value {
    std::string name;
    std::uint32_t type = kRegSz;
    std::string data;  // UTF-8 text for REG_SZ, raw bytes for the other types
};

struct Key {
    std::string name;
    std::vector<Value> values;
    std::vector<std::unique_ptr<Key>> children;

    Key* Child(std::string_view childName) const {
        for (const auto& child : children) {
            if (SameName(child->name, childName)) {
                return child.get();
            }
        }
        return nullptr;
    }
    Key& ChildOrNew(std::string_view childName, bool& created) {
        if (Key* found = Child(childName)) {
            return *found;
        }
        children.push_back(std::make_unique<Key>());
        children.back()->name = std::string(childName);
        created = true;
        return *children.back();
    }
    Value* Find(std::string_view valueName) {
        for (auto& value : values) {
            if (SameName(value.name, valueName)) {
                return &value;
            }
        }
        return nullptr;
    }
};

struct Hive {
    std::array<Key, kRootNames.size()> roots;

    Hive() {
        for (std::size_t i = 0; i < roots.size(); ++i) {
            roots[i].name = std::string(kRootNames[i]);
        }
    }
    Key& Root(RegHandle h) { return roots[h - HKEY_CLASSES_ROOT_HANDLE]; }

    Key* Find(RegHandle root, const std::vector<std::string>& path) {
        Key* key = &Root(root);
        for (const auto& part : path) {
            key = key->Child(part);
            if (key == nullptr) {
                return nullptr;
            }
        }
        return key;
    }
};

// ---- Parsing ----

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

void AppendKey(std::string& out, const Key& key, const std::string& path) {
    out += "\n[" + path + "]\n";
    for (const auto& value : key.values) {
        if (value.name.empty()) {
            out.push_back('@');
        } else {
            AppendQuoted(out, value.name);
        }
        out.push_back('=');
        if (value.type == kRegSz) {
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

std::string SerializeHive(const Hive& hive) {
    std::string out = "REGEDIT4\n";
    for (const auto& root : hive.roots) {
        if (!root.values.empty() || !root.children.empty()) {
            AppendKey(out, root, root.name);
        }
    }
    return out;
}

// ---- Files ----

std::int32_t CodeFromErrno(int error, std::int32_t otherwise) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
            return regresult::AccessDenied;
        case ENOMEM:
            return regresult::OutOfMemory;
        default:
            return otherwise;
    }
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

struct HiveFile {
    std::string bytes;
    bool exists = false;
    mode_t mode = 0600;
};

std::int32_t ReadHiveFile(const std::string& path, HiveFile& file) {
    // Non-blocking, so that a FIFO at the hive path can't hang the program.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            file = HiveFile{};
            return regresult::Success;
        }
        return CodeFromErrno(errno, regresult::CantRead);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return regresult::CantRead;
    }
    if (st.st_size > kMaxHiveBytes) {
        return regresult::RegistryCorrupt;
    }
    file.exists = true;
    file.mode = st.st_mode & 07777;
    file.bytes.clear();
    char chunk[8192];
    while (true) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return CodeFromErrno(errno, regresult::CantRead);
        }
        if (n == 0) {
            break;
        }
        file.bytes.append(chunk, static_cast<std::size_t>(n));
        if (file.bytes.size() > static_cast<std::size_t>(kMaxHiveBytes)) {
            return regresult::RegistryCorrupt;
        }
    }
    return regresult::Success;
}

std::int32_t LoadHive(const std::string& path, Hive& hive, HiveFile& file) {
    if (path.empty()) {
        return regresult::CantOpen;
    }
    if (const std::int32_t rc = ReadHiveFile(path, file); rc != regresult::Success) {
        return rc;
    }
    return ParseHive(file.bytes, hive) ? regresult::Success : regresult::RegistryCorrupt;
}

// A hive path that is a symbolic link is written through: the file it points at is
// replaced, and the lock sits beside that file so that every path to it shares one lock.
std::string WriteTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string resolved(real);
            std::free(real);
            return resolved;
        }
    }
    return path;
}

std::string ParentFolder(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::int32_t MakeFolders(const std::string& folder) {
    for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos != folder.size() && folder[pos] != '/') {
            continue;
        }
        const std::string prefix = folder.substr(0, pos);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            return CodeFromErrno(errno, regresult::CantWrite);
        }
    }
    return regresult::Success;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::int32_t ReplaceFile(const std::string& target, std::string_view bytes, mode_t mode) {
    const std::string temp = target + ".tmp";
    // The lock is held, so a temporary file left here can only be from a writer that died.
    ::unlink(temp.c_str());
    FileDescriptor fd(
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) {
        return CodeFromErrno(errno, regresult::CantWrite);
    }
    const auto fail = [&temp](int error) {
        ::unlink(temp.c_str());
        return CodeFromErrno(error, regresult::CantWrite);
    };
    if (::fchmod(fd.get(), mode) != 0 || !WriteAll(fd.get(), bytes) || ::fsync(fd.get()) != 0) {
        return fail(errno);
    }
    if (::close(fd.release()) != 0) {
        return fail(errno);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        return fail(errno);
    }
    // Make the rename itself durable; the new hive is already in place if this fails.
    FileDescriptor folder(::open(ParentFolder(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) {
        ::fsync(folder.get());
    }
    return regresult::Success;
}

// Runs `change` on the hive under the exclusive lock and writes the result when it
// reports a change. The hive is re-read under the lock so no other writer's change is lost.
std::int32_t ModifyHive(const std::string& hivePath,
                        const std::function<std::int32_t(Hive&, bool&)>& change) {
    if (hivePath.empty()) {
        return regresult::CantOpen;
    }
    const std::string target = WriteTarget(hivePath);
    if (const std::int32_t rc = MakeFolders(ParentFolder(target)); rc != regresult::Success) {
        return rc;
    }
    const std::string lockPath = target + ".lock";
    FileDescriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0) {
        return CodeFromErrno(errno, regresult::CantWrite);
    }
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return CodeFromErrno(errno, regresult::CantWrite);
        }
    }
    Hive hive;
    HiveFile file;
    if (const std::int32_t rc = LoadHive(target, hive, file); rc != regresult::Success) {
        return rc;
    }
    bool changed = false;
    if (const std::int32_t rc = change(hive, changed); rc != regresult::Success || !changed) {
        return rc;
    }
    return ReplaceFile(target, SerializeHive(hive), file.exists ? file.mode : 0600);
}

// Converts a name or data from the store's Windows-874 bytes to the file's UTF-8. Fails
// for what a line of the file can't carry (CR, LF, NUL) and for bytes that the code page
// leaves undefined, which would not come back as they went in.
bool ToFileText(const std::string& bytes, std::string& utf8) {
    if (bytes.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos) {
        return false;
    }
    utf8 = Windows874ToUtf8(bytes);
    return Utf8ToWindows874(utf8) == bytes;
}

template <typename Fn>
std::int32_t NoThrow(Fn&& fn) noexcept {
    try {
        return fn();
    } catch (const std::bad_alloc&) {
        return regresult::OutOfMemory;
    } catch (...) {
        return regresult::CantRead;
    }
}

}  // namespace

std::string RegistryHivePathFromEnvironment() {
    if (const char* hive = std::getenv("TARNBECK_REGISTRY"); hive != nullptr && *hive != '\0') {
        return hive;
    }
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        config = std::string(home) + "/.config";
    } else {
        struct passwd entry {};
        struct passwd* found = nullptr;
        std::array<char, 4096> buffer{};
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
            found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
            return {};
        }
        config = std::string(found->pw_dir) + "/.config";
    }
    return config + "/kavenda/registry.reg";
}

FileRegistryStore::FileRegistryStore(std::string hivePath) : hivePath_(std::move(hivePath)) {}

std::int32_t FileRegistryStore::Resolve(RegHandle hive, const std::string& subKey,
                                        OpenEntry& entry) const {
    if (IsRootHandle(hive)) {
        entry = OpenEntry{hive, {}, 0};
    } else if (const auto it = open_.find(hive); it != open_.end()) {
        entry = it->second;
    } else {
        return regresult::InvalidHandle;
    }
    if (subKey.empty()) {
        return regresult::Success;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = subKey.find('\\', start);
        const std::string part = subKey.substr(start, slash - start);
        std::string name;
        if (part.empty() || part.size() > kMaxKeyNameBytes || !ToFileText(part, name)) {
            return regresult::InvalidParameter;
        }
        entry.path.push_back(std::move(name));
        if (slash == std::string::npos) {
            return regresult::Success;
        }
        start = slash + 1;
    }
}

RegHandle FileRegistryStore::Remember(OpenEntry entry) {
    while (open_.count(nextHandle_) != 0 || nextHandle_ < 0x100 || IsRootHandle(nextHandle_)) {
        nextHandle_ = nextHandle_ >= 0x7FFFFF00u ? 0x100 : nextHandle_ + 4;
    }
    const RegHandle handle = nextHandle_;
    nextHandle_ += 4;
    open_.emplace(handle, std::move(entry));
    return handle;
}

std::int32_t FileRegistryStore::OpenKey(RegHandle hive, const std::string& subKey,
                                        std::uint32_t access, RegHandle& key) {
    return NoThrow([&]() -> std::int32_t {
        std::lock_guard guard(mutex_);
        OpenEntry entry;
        if (const std::int32_t rc = Resolve(hive, subKey, entry); rc != regresult::Success) {
            return rc;
        }
        Hive loaded;
        HiveFile file;
        if (const std::int32_t rc = LoadHive(hivePath_, loaded, file); rc != regresult::Success) {
            return rc;
        }
        if (loaded.Find(entry.root, entry.path) == nullptr) {
            return regresult::FileNotFound;
        }
        entry.access = access;
        key = Remember(std::move(entry));
        return regresult::Success;
    });
}

std::int32_t FileRegistryStore::CreateKey(RegHandle hive, const std::string& subKey,
                                          RegHandle& key) {
    return NoThrow([&]() -> std::int32_t {
        std::lock_guard guard(mutex_);
        OpenEntry entry;
        if (const std::int32_t rc = Resolve(hive, subKey, entry); rc != regresult::Success) {
            return rc;
        }
        entry.access = kKeyAllAccess;
        // A key that is there needs no write (and no write access to the hive's folder).
        Hive loaded;
        HiveFile file;
        if (const std::int32_t rc = LoadHive(hivePath_, loaded, file); rc != regresult::Success) {
            return rc;
        }
        if (loaded.Find(entry.root, entry.path) == nullptr) {
            const std::size_t baseDepth = IsRootHandle(hive) ? 0 : open_.at(hive).path.size();
            const std::int32_t rc = ModifyHive(hivePath_, [&](Hive& h, bool& changed) {
                Key* current = &h.Root(entry.root);
                for (std::size_t i = 0; i < entry.path.size(); ++i) {
                    if (i < baseDepth) {
                        current = current->Child(entry.path[i]);
                        if (current == nullptr) {
                            return regresult::KeyDeleted;  // the parent handle's key went
                        }
                    } else {
                        current = &current->ChildOrNew(entry.path[i], changed);
                    }
                }
                return regresult::Success;
            });
            if (rc != regresult::Success) {
                return rc;
            }
        }
        key = Remember(std::move(entry));
        return regresult::Success;
    });
}

std::int32_t FileRegistryStore::Lookup(RegHandle key, std::uint32_t need, OpenEntry& entry) const {
    if (IsRootHandle(key)) {
        entry = OpenEntry{key, {}, kKeyAllAccess};  // a root handle is always open
    } else if (const auto it = open_.find(key); it != open_.end()) {
        entry = it->second;
    } else {
        return regresult::InvalidHandle;
    }
    return (entry.access & need) == need ? regresult::Success : regresult::AccessDenied;
}

std::int32_t FileRegistryStore::SetStringValue(RegHandle key, const std::string& name,
                                               const std::string& data) {
    return NoThrow([&]() -> std::int32_t {
        std::lock_guard guard(mutex_);
        OpenEntry entry;
        if (const std::int32_t rc = Lookup(key, kKeySetValue, entry); rc != regresult::Success) {
            return rc;
        }
        std::string fileName;
        std::string fileData;
        if (!ToFileText(name, fileName) || !ToFileText(data, fileData)) {
            return regresult::InvalidParameter;
        }
        return ModifyHive(hivePath_, [&](Hive& hive, bool& changed) {
            Key* target = hive.Find(entry.root, entry.path);
            if (target == nullptr) {
                return regresult::KeyDeleted;
            }
            if (Value* value = target->Find(fileName)) {
                changed = value->type != kRegSz || value->data != fileData;
                value->type = kRegSz;
                value->data = std::move(fileData);
            } else {
                target->values.push_back(Value{std::move(fileName), kRegSz, std::move(fileData)});
                changed = true;
            }
            return regresult::Success;
        });
    });
}

std::int32_t FileRegistryStore::QueryValue(RegHandle key, const std::string& name,
                                           std::string& buffer, std::uint32_t& size) {
    return NoThrow([&]() -> std::int32_t {
        std::lock_guard guard(mutex_);
        OpenEntry entry;
        if (const std::int32_t rc = Lookup(key, kKeyQueryValue, entry); rc != regresult::Success) {
            return rc;
        }
        std::string fileName;
        if (!ToFileText(name, fileName)) {
            return regresult::FileNotFound;  // no value can have such a name
        }
        Hive hive;
        HiveFile file;
        if (const std::int32_t rc = LoadHive(hivePath_, hive, file); rc != regresult::Success) {
            return rc;
        }
        Key* target = hive.Find(entry.root, entry.path);
        if (target == nullptr) {
            return regresult::KeyDeleted;
        }
        const Value* value = target->Find(fileName);
        if (value == nullptr) {
            return regresult::FileNotFound;
        }
        std::string bytes = value->data;
        if (value->type == kRegSz) {
            bytes = Utf8ToWindows874(value->data);
            bytes.push_back('\0');
        }
        const auto needed = static_cast<std::uint32_t>(bytes.size());
        if (needed > size) {
            size = needed;
            buffer.clear();
            return regresult::MoreData;
        }
        size = needed;
        buffer = std::move(bytes);
        return regresult::Success;
    });
}

std::int32_t FileRegistryStore::CloseKey(RegHandle key) {
    std::lock_guard guard(mutex_);
    if (IsRootHandle(key)) {
        return regresult::Success;
    }
    return open_.erase(key) == 1 ? regresult::Success : regresult::InvalidHandle;
}

std::size_t FileRegistryStore::OpenKeyCount() const {
    std::lock_guard guard(mutex_);
    return open_.size();
}

}  // namespace tarnbeck
