#include "FileRegistryStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <new>
#include <string_view>
#include <utility>

#include "PosixFile.h"
#include "RegistryHive.h"
#include "Windows874.h"

namespace tarnbeck {

namespace {

using reghive::Hive;
using reghive::IsRootHandle;
using reghive::Key;
using reghive::kRegSz;
using reghive::ParseHive;
using reghive::SerializeHive;
using reghive::Value;

constexpr std::uint32_t kKeyQueryValue = 0x0001;
constexpr std::uint32_t kKeySetValue = 0x0002;
constexpr std::uint32_t kKeyAllAccess = 0xF003F;
constexpr std::size_t kMaxKeyNameBytes = 255;
// The program's hive holds a handful of values; a file this large is not one of ours.
constexpr off_t kMaxHiveBytes = 16 * 1024 * 1024;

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

struct HiveFile {
    std::string bytes;
    bool exists = false;
    mode_t mode = 0600;
};

std::int32_t ReadHiveFile(const std::string& path, HiveFile& file) {
    // Non-blocking, so that a FIFO at the hive path can't hang the program.
    posix::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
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

// Runs `change` on the hive under the exclusive lock and writes the result when it
// reports a change. The hive is re-read under the lock so no other writer's change is lost.
std::int32_t ModifyHive(const std::string& hivePath,
                        const std::function<std::int32_t(Hive&, bool&)>& change) {
    if (hivePath.empty()) {
        return regresult::CantOpen;
    }
    // A hive path that is a symbolic link is written through: the file it points at is
    // replaced, and the lock sits beside that file so that every path to it shares one lock.
    const std::string target = posix::FollowLink(hivePath);
    if (const std::int32_t rc = MakeFolders(posix::FolderOf(target)); rc != regresult::Success) {
        return rc;
    }
    const std::string lockPath = target + ".lock";
    posix::Fd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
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
    // The lock is held, so the fixed temporary name is safe, and a temporary file left by
    // a writer that died is cleared by the next one.
    posix::Replacement how;
    how.mode = file.exists ? file.mode : 0600;
    how.temp = posix::TempName::Fixed;
    const int error = posix::ReplaceFile(target, SerializeHive(hive), how);
    return error == 0 ? regresult::Success : CodeFromErrno(error, regresult::CantWrite);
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

// Stores a REG_SZ value in `key`, replacing one of the same name; true when that changed
// the key.
bool PutString(Key& key, std::string name, std::string data) {
    if (Value* value = key.Find(name)) {
        const bool changed = value->type != kRegSz || value->data != data;
        value->type = kRegSz;
        value->data = std::move(data);
        return changed;
    }
    key.values.push_back(Value{std::move(name), kRegSz, std::move(data)});
    return true;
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

std::shared_ptr<FileRegistryStore> FileRegistryStore::ForEnvironment() {
    auto store = std::make_shared<FileRegistryStore>(std::string());
    store->followEnvironment_ = true;
    return store;
}

std::string FileRegistryStore::hivePath() const {
    return followEnvironment_ ? RegistryHivePathFromEnvironment() : hivePath_;
}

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
        if (const std::int32_t rc = LoadHive(hivePath(), loaded, file); rc != regresult::Success) {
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
        if (const std::int32_t rc = LoadHive(hivePath(), loaded, file); rc != regresult::Success) {
            return rc;
        }
        if (loaded.Find(entry.root, entry.path) == nullptr) {
            const std::size_t baseDepth = IsRootHandle(hive) ? 0 : open_.at(hive).path.size();
            const std::int32_t rc = ModifyHive(hivePath(), [&](Hive& h, bool& changed) {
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

std::int32_t FileRegistryStore::CreateKeyWithValues(RegHandle hive, const std::string& subKey,
                                                    const std::vector<StringValue>& values) {
    return NoThrow([&]() -> std::int32_t {
        std::lock_guard guard(mutex_);
        OpenEntry entry;
        if (const std::int32_t rc = Resolve(hive, subKey, entry); rc != regresult::Success) {
            return rc;
        }
        std::vector<StringValue> fileValues(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (!ToFileText(values[i].name, fileValues[i].name) ||
                !ToFileText(values[i].data, fileValues[i].data)) {
                return regresult::InvalidParameter;
            }
        }
        // The key and all its values go into the hive in one replacement of the file.
        return ModifyHive(hivePath(), [&](Hive& h, bool& changed) {
            Key* current = &h.Root(entry.root);
            if (!IsRootHandle(hive)) {
                current = h.Find(entry.root, open_.at(hive).path);
                if (current == nullptr) {
                    return regresult::KeyDeleted;
                }
            }
            const std::size_t baseDepth = IsRootHandle(hive) ? 0 : open_.at(hive).path.size();
            for (std::size_t i = baseDepth; i < entry.path.size(); ++i) {
                current = &current->ChildOrNew(entry.path[i], changed);
            }
            for (StringValue& value : fileValues) {
                changed =
                    PutString(*current, std::move(value.name), std::move(value.data)) || changed;
            }
            return regresult::Success;
        });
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
        return ModifyHive(hivePath(), [&](Hive& hive, bool& changed) {
            Key* target = hive.Find(entry.root, entry.path);
            if (target == nullptr) {
                return regresult::KeyDeleted;
            }
            changed = PutString(*target, std::move(fileName), std::move(fileData));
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
        if (const std::int32_t rc = LoadHive(hivePath(), hive, file); rc != regresult::Success) {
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
