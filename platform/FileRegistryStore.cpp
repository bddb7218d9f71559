#include "platform/FileRegistryStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <new>
#include <string_view>
#include <utility>

#include "platform/HiveEncoding.h"
#include "platform/PosixFile.h"
#include "platform/RegistryHive.h"
#include "platform/Windows874.h"

namespace tarnbeck {

namespace {

using reghive::Hive;
using reghive::IsRootHandle;
using reghive::Key;
using reghive::kRegSz;
using reghive::TextEncoding;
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

// What tells one state of a file from another without reading it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileIdentity Of(const struct stat& st) {
        return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

std::chrono::nanoseconds SinceEpoch(const timespec& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// Whether the permission bits let this user write the file, as the password file is
// checked: a file without any write bit is read-only for the superuser too.
bool Writable(const std::string& path, mode_t mode) {
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(path.c_str(), W_OK) == 0;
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

// Converts data from the store's Windows-874 bytes to the file's UTF-8. Unlike a name, data
// may hold line breaks and NULs, as the registry's texts may (see PutText); it fails only for
// bytes that the code page leaves undefined.
bool ToFileData(const std::string& bytes, std::string& utf8) {
    utf8 = Windows874ToUtf8(bytes);
    return Utf8ToWindows874(utf8) == bytes;
}

bool HoldsLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos;
}

// Stores a text value. A text that a quoted line can't carry (one holding CR, LF or NUL,
// which the registry stores as given) goes into the file in its byte form, hex(1), with the
// terminator, in the data encoding the registry editor imports it in: UTF-16 in version 5
// files, the code page in REGEDIT4 ones.
std::int32_t PutText(Key& key, std::string name, std::string utf8, const Hive& hive,
                     bool& changed) {
    if (!HoldsLineBreakOrNul(utf8)) {
        changed = key.SetText(std::move(name), std::move(utf8)) || changed;
        return regresult::Success;
    }
    std::string bytes;
    if (hive.version5) {
        if (!reghive::Utf8ToUtf16Le(utf8, bytes)) {
            return regresult::InvalidParameter;
        }
        bytes.append(2, '\0');
    } else {
        bytes = Utf8ToWindows874(utf8);
        bytes.push_back('\0');
    }
    changed = key.SetBytes(std::move(name), kRegSz, std::move(bytes)) || changed;
    return regresult::Success;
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

struct FileRegistryStore::Loaded {
    std::string path;
    FileIdentity identity;
    bool exists = false;
    mode_t mode = 0600;
    // Whether the file's times are old enough for its identity to tell every change.
    bool settled = false;
    std::int32_t result = regresult::Success;  // or RegistryCorrupt
    Hive hive;
    reghive::FileEncoding encoding;

    // A value's bytes as a caller of the "A" entry points gets them: texts in the code
    // page, a quoted text with its terminator, other types as they are.
    std::string CallerBytes(const Value& value) const {
        if (value.quoted) {
            std::string bytes = Utf8ToWindows874(value.data);
            bytes.push_back('\0');
            return bytes;
        }
        const bool text = value.type == kRegSz || value.type == reghive::kRegExpandSz ||
                          value.type == reghive::kRegMultiSz;
        if (!text) {
            return value.data;
        }
        if (hive.version5) {
            return Utf8ToWindows874(reghive::Utf16LeToUtf8(value.data));
        }
        // REGEDIT4 data is 8-bit text in the code page, as the registry editor imports it,
        // whatever the encoding of the file's quoted texts (which may change with a save).
        return value.data;
    }
};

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
    // As the registry parses a path: a sub-key may not begin with a backslash, and further
    // backslashes part names as one does, so empty names between them are no names.
    if (subKey.starts_with('\\')) {
        return regresult::BadPathname;
    }
    std::size_t start = 0;
    while (start < subKey.size()) {
        const std::size_t slash = std::min(subKey.find('\\', start), subKey.size());
        const std::string part = subKey.substr(start, slash - start);
        start = slash + 1;
        if (part.empty()) {
            continue;
        }
        std::string name;
        if (part.size() > kMaxKeyNameBytes || !ToFileText(part, name)) {
            return regresult::InvalidParameter;
        }
        entry.path.push_back(std::move(name));
    }
    return regresult::Success;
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

std::int32_t FileRegistryStore::ReadAndParse(const std::string& path, Loaded& loaded) {
    loaded.path = path;
    // Non-blocking, so that a FIFO at the hive path can't hang the program.
    posix::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return regresult::Success;  // no file: an empty registry
        }
        return CodeFromErrno(errno, regresult::CantRead);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return regresult::CantRead;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    loaded.identity = FileIdentity::Of(st);
    loaded.exists = true;
    loaded.mode = st.st_mode & 07777;
    loaded.settled =
        SinceEpoch(now) - std::max(SinceEpoch(st.st_mtim), SinceEpoch(st.st_ctim)) > recheckWindow_;
    if (st.st_size > kMaxHiveBytes) {
        loaded.result = regresult::RegistryCorrupt;
        return loaded.result;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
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
        bytes.append(chunk, static_cast<std::size_t>(n));
        if (bytes.size() > static_cast<std::size_t>(kMaxHiveBytes)) {
            loaded.result = regresult::RegistryCorrupt;
            return loaded.result;
        }
    }
    ++parseCount_;
    std::string text;
    const bool parsed = reghive::DecodeHiveFile(bytes, loaded.encoding, text) &&
                        reghive::ParseHive(std::move(text), loaded.hive);
    loaded.result = parsed ? regresult::Success : regresult::RegistryCorrupt;
    return loaded.result;
}

std::int32_t FileRegistryStore::Load(std::shared_ptr<const Loaded>& loaded) {
    const std::string path = hivePath();
    if (path.empty()) {
        return regresult::CantOpen;
    }
    struct stat st {};
    if (cached_ && cached_->path == path && cached_->settled && ::stat(path.c_str(), &st) == 0 &&
        FileIdentity::Of(st) == cached_->identity) {
        loaded = cached_;
        return loaded->result;
    }
    auto fresh = std::make_shared<Loaded>();
    const std::int32_t rc = ReadAndParse(path, *fresh);
    // A parsed hive, or the verdict that the file is no hive, holds until the file changes;
    // a file that could not be read at all is tried again next time.
    cached_.reset();
    if (fresh->exists && (rc == regresult::Success || rc == regresult::RegistryCorrupt)) {
        cached_ = fresh;
    }
    loaded = std::move(fresh);
    return rc;
}

std::int32_t FileRegistryStore::Modify(
    const std::function<std::int32_t(reghive::Hive&, bool&)>& change) {
    const std::string path = hivePath();
    if (path.empty()) {
        return regresult::CantOpen;
    }
    // A hive path that is a symbolic link is written through and never replaced, even while
    // it leads nowhere (a hive on a share that is not mounted yet): the file it points at is
    // written, and the lock sits beside that file so that every path to it shares one lock.
    // The folders on the link's way belong to whatever it points into, so none is made: when
    // its folder is missing the change fails, and the program goes on from its fallbacks.
    const bool linked = posix::IsLink(path);
    const std::string target = posix::FollowLink(path);
    if (target.empty()) {
        return CodeFromErrno(errno, regresult::CantWrite);
    }
    if (!linked) {
        if (const std::int32_t rc = MakeFolders(posix::FolderOf(target));
            rc != regresult::Success) {
            return rc;
        }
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
    // Read again under the lock whatever the cache holds, so no other writer's change is
    // lost.
    Loaded loaded;
    if (const std::int32_t rc = ReadAndParse(target, loaded); rc != regresult::Success) {
        return rc;
    }
    if (loaded.exists && !Writable(target, loaded.mode)) {
        return regresult::AccessDenied;
    }
    bool changed = false;
    if (const std::int32_t rc = change(loaded.hive, changed);
        rc != regresult::Success || !changed) {
        return rc;
    }
    std::string bytes;
    if (!reghive::EncodeHiveFile(reghive::SerializeHive(loaded.hive), loaded.encoding, bytes)) {
        return regresult::InvalidParameter;  // a text the file's code page can't hold
    }
    // The lock is held, so the fixed temporary name is safe, and a temporary file left by
    // a writer that died is cleared by the next one.
    posix::Replacement how;
    how.mode = loaded.exists ? loaded.mode : 0600;
    how.temp = posix::TempName::Fixed;
    const int error = posix::ReplaceFile(target, bytes, how);
    cached_.reset();
    return error == 0 ? regresult::Success : CodeFromErrno(error, regresult::CantWrite);
}

std::int32_t FileRegistryStore::OpenKey(RegHandle hive, const std::string& subKey,
                                        std::uint32_t access, RegHandle& key) {
    return NoThrow([&]() -> std::int32_t {
        std::lock_guard guard(mutex_);
        OpenEntry entry;
        if (const std::int32_t rc = Resolve(hive, subKey, entry); rc != regresult::Success) {
            return rc;
        }
        std::shared_ptr<const Loaded> loaded;
        if (const std::int32_t rc = Load(loaded); rc != regresult::Success) {
            return rc;
        }
        if (loaded->hive.Find(entry.root, entry.path) == nullptr) {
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
        std::shared_ptr<const Loaded> loaded;
        if (const std::int32_t rc = Load(loaded); rc != regresult::Success) {
            return rc;
        }
        if (loaded->hive.Find(entry.root, entry.path) == nullptr) {
            const std::size_t baseDepth = IsRootHandle(hive) ? 0 : open_.at(hive).path.size();
            const std::int32_t rc = Modify([&](Hive& h, bool& changed) {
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
                !ToFileData(values[i].data, fileValues[i].data)) {
                return regresult::InvalidParameter;
            }
        }
        // The key and all its values go into the hive in one replacement of the file.
        return Modify([&](Hive& h, bool& changed) {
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
                if (const std::int32_t rc =
                        PutText(*current, std::move(value.name), std::move(value.data), h, changed);
                    rc != regresult::Success) {
                    return rc;
                }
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
        if (!ToFileText(name, fileName) || !ToFileData(data, fileData)) {
            return regresult::InvalidParameter;
        }
        return Modify([&](Hive& hive, bool& changed) {
            Key* target = hive.Find(entry.root, entry.path);
            if (target == nullptr) {
                return regresult::KeyDeleted;
            }
            return PutText(*target, std::move(fileName), std::move(fileData), hive, changed);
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
        // A hive that can't be read fails every read, whatever the name.
        std::shared_ptr<const Loaded> loaded;
        if (const std::int32_t rc = Load(loaded); rc != regresult::Success) {
            return rc;
        }
        const Key* target = loaded->hive.Find(entry.root, entry.path);
        if (target == nullptr) {
            return regresult::KeyDeleted;
        }
        std::string fileName;
        if (!ToFileText(name, fileName)) {
            return regresult::FileNotFound;  // no value can have such a name
        }
        const Value* value = target->Find(fileName);
        if (value == nullptr) {
            return regresult::FileNotFound;
        }
        std::string bytes = loaded->CallerBytes(*value);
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

std::size_t FileRegistryStore::ParseCount() const {
    std::lock_guard guard(mutex_);
    return parseCount_;
}

void FileRegistryStore::SetRecheckWindow(std::chrono::nanoseconds window) {
    std::lock_guard guard(mutex_);
    recheckWindow_ = window;
    cached_.reset();
}

}  // namespace tarnbeck
