/*
 * Carries out the store's operations on the Windows registry, translating between the store's
 * 32-bit handle numbers and the registry's HKEYs. Each public method takes the mutex, resolves its
 * handle through Lookup, refuses texts holding a NUL, and then calls the registry. Keys opened or
 * created here get a number from Remember. They stay in open_ until CloseKey or the destructor
 * closes them.
 */
#include "platform/Win32RegistryStore.h"

#include <windows.h>

#include <array>
#include <string_view>

namespace tarnbeck {

namespace {

// Lookup indexes this by handle minus HKEY_CLASSES_ROOT_HANDLE, so entry i must be the key for
// root handle HKEY_CLASSES_ROOT_HANDLE + i.
const std::array<HKEY, 7> kRoots = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,     HKEY_LOCAL_MACHINE,
                                    HKEY_USERS,        HKEY_PERFORMANCE_DATA, HKEY_CURRENT_CONFIG,
                                    HKEY_DYN_DATA};

bool IsRoot(RegHandle key) {
    return key >= HKEY_CLASSES_ROOT_HANDLE && key <= HKEY_DYN_DATA_HANDLE;
}

// The ANSI entry points take zero-terminated texts: one with a NUL inside would name
// something else.
bool HoldsNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

}  // namespace

// Closes every key still held in open_. Root handles are never put in open_, so they are not
// closed here.
Win32RegistryStore::~Win32RegistryStore() {
    for (const auto& [handle, hkey] : open_) {
        ::RegCloseKey(static_cast<HKEY>(hkey));
    }
}

void* Win32RegistryStore::Lookup(RegHandle key) const {
    if (IsRoot(key)) {
        return kRoots[key - HKEY_CLASSES_ROOT_HANDLE];
    }
    const auto it = open_.find(key);
    return it == open_.end() ? nullptr : it->second;
}

RegHandle Win32RegistryStore::Remember(void* hkey) {
    // Skips numbers already in use, numbers below 0x100 and numbers in the root range, stepping by
    // 4 and wrapping from 0x7FFFFF00 back to 0x100. On a fresh store the first key gets 0x100 and
    // the next gets 0x104.
    while (open_.count(nextHandle_) != 0 || nextHandle_ < 0x100 || IsRoot(nextHandle_)) {
        nextHandle_ = nextHandle_ >= 0x7FFFFF00u ? 0x100 : nextHandle_ + 4;
    }
    const RegHandle handle = nextHandle_;
    nextHandle_ += 4;
    open_.emplace(handle, hkey);
    return handle;
}

std::int32_t Win32RegistryStore::OpenKey(RegHandle hive, const std::string& subKey,
                                         std::uint32_t access, RegHandle& key) {
    // The mutex guards open_ and nextHandle_, which every method shares.
    std::lock_guard guard(mutex_);
    HKEY parent = static_cast<HKEY>(Lookup(hive));
    if (parent == nullptr) {
        return regresult::InvalidHandle;
    }
    if (HoldsNul(subKey)) {
        return regresult::InvalidParameter;
    }
    HKEY opened = nullptr;
    const LONG rc = ::RegOpenKeyExA(parent, subKey.c_str(), 0, access, &opened);
    if (rc == ERROR_SUCCESS) {
        // key is written only on success, so after a failure the caller's value is unchanged.
        key = Remember(opened);
    }
    return rc;
}

std::int32_t Win32RegistryStore::CreateKey(RegHandle hive, const std::string& subKey,
                                           RegHandle& key) {
    std::lock_guard guard(mutex_);
    HKEY parent = static_cast<HKEY>(Lookup(hive));
    if (parent == nullptr) {
        return regresult::InvalidHandle;
    }
    if (HoldsNul(subKey)) {
        return regresult::InvalidParameter;
    }
    HKEY created = nullptr;
    const LONG rc = ::RegCreateKeyExA(parent, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      MAXIMUM_ALLOWED, nullptr, &created, nullptr);
    if (rc == ERROR_SUCCESS) {
        key = Remember(created);
    }
    return rc;
}

std::int32_t Win32RegistryStore::SetStringValue(RegHandle key, const std::string& name,
                                                const std::string& data) {
    std::lock_guard guard(mutex_);
    HKEY hkey = static_cast<HKEY>(Lookup(key));
    if (hkey == nullptr) {
        return regresult::InvalidHandle;
    }
    // The registry is given size + 1 bytes as a DWORD, so a text that size + 1 would not fit in is
    // refused.
    if (HoldsNul(name) || data.size() >= MAXDWORD) {
        return regresult::InvalidParameter;
    }
    // The count includes the terminator, as the registry wants it for a text.
    return ::RegSetValueExA(hkey, name.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(data.c_str()),
                            static_cast<DWORD>(data.size() + 1));
}

std::int32_t Win32RegistryStore::QueryValue(RegHandle key, const std::string& name,
                                            std::string& buffer, std::uint32_t& size) {
    std::lock_guard guard(mutex_);
    HKEY hkey = static_cast<HKEY>(Lookup(key));
    if (hkey == nullptr) {
        return regresult::InvalidHandle;
    }
    if (HoldsNul(name)) {
        // No value can have a name holding a NUL, so the read reports not found (2) rather than
        // 87.
        return regresult::FileNotFound;
    }
    // The buffer is made at least size bytes long, because the registry may write that many into
    // it. A longer buffer is left as it is.
    if (buffer.size() < size) {
        buffer.resize(size);
    }
    // Never a null buffer: with one the registry would report the size and success.
    DWORD type = REG_SZ;
    // count goes in as the buffer's capacity and comes back as the value's length. When the value
    // is larger (234), it holds the size needed, which size hands back to the caller.
    DWORD count = size;
    const LONG rc = ::RegQueryValueExA(hkey, name.c_str(), nullptr, &type,
                                       reinterpret_cast<BYTE*>(buffer.data()), &count);
    size = count;
    if (rc == ERROR_SUCCESS) {
        buffer.resize(count);  // exactly the value's bytes
    }
    return rc;
}

std::int32_t Win32RegistryStore::CloseKey(RegHandle key) {
    std::lock_guard guard(mutex_);
    // A root handle is not in open_, so it is closed without any bookkeeping.
    if (IsRoot(key)) {
        return ::RegCloseKey(static_cast<HKEY>(Lookup(key)));
    }
    const auto it = open_.find(key);
    if (it == open_.end()) {
        return regresult::InvalidHandle;
    }
    const LONG rc = ::RegCloseKey(static_cast<HKEY>(it->second));
    // The entry is erased even when the close fails, so the handle number is freed either way.
    open_.erase(it);
    return rc;
}

std::size_t Win32RegistryStore::OpenKeyCount() const {
    std::lock_guard guard(mutex_);
    return open_.size();
}

}  // namespace tarnbeck
