#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnbeck {

// Handles, access masks and result codes as the Windows registry has them.
using RegHandle = std::uint32_t;
inline constexpr RegHandle HKEY_CLASSES_ROOT_HANDLE = 0x80000000u;
inline constexpr RegHandle HKEY_CURRENT_USER_HANDLE = 0x80000001u;
inline constexpr RegHandle HKEY_LOCAL_MACHINE_HANDLE = 0x80000002u;
inline constexpr RegHandle HKEY_USERS_HANDLE = 0x80000003u;
inline constexpr RegHandle HKEY_PERFORMANCE_DATA_HANDLE = 0x80000004u;
inline constexpr RegHandle HKEY_CURRENT_CONFIG_HANDLE = 0x80000005u;
inline constexpr RegHandle HKEY_DYN_DATA_HANDLE = 0x80000006u;

inline constexpr std::uint32_t KEY_READ_ACCESS = 0x20019u;
inline constexpr std::uint32_t KEY_WRITE_ACCESS = 0x20006u;

namespace regresult {
inline constexpr std::int32_t Success = 0;
inline constexpr std::int32_t FileNotFound = 2;
inline constexpr std::int32_t AccessDenied = 5;
inline constexpr std::int32_t InvalidHandle = 6;
inline constexpr std::int32_t OutOfMemory = 14;
inline constexpr std::int32_t InvalidParameter = 87;
inline constexpr std::int32_t BadPathname = 161;
inline constexpr std::int32_t MoreData = 234;
inline constexpr std::int32_t CantOpen = 1011;
inline constexpr std::int32_t CantRead = 1012;
inline constexpr std::int32_t CantWrite = 1013;
inline constexpr std::int32_t RegistryCorrupt = 1015;
inline constexpr std::int32_t KeyDeleted = 1018;
}  // namespace regresult

// A text value to lay down together with a new key.
struct StringValue {
    std::string name;
    std::string data;
};

// The few calls the registry module makes, with Windows semantics and result codes. Names
// and data are 8-bit text in the Windows-874 code page, as the "A" entry points take them.
// A store for the real Windows registry and a file store for other systems implement it.
// `hive` of OpenKey and CreateKey is a predefined root handle or a key opened before.
// Calls on one store object may come from several threads; handles belong to the object.
class RegistryStore {
  public:
    virtual ~RegistryStore() = default;

    // Opens an existing key (an empty sub-key is the root key itself).
    virtual std::int32_t OpenKey(RegHandle hive, const std::string& subKey, std::uint32_t access,
                                 RegHandle& key) = 0;
    // Creates the key and any missing keys above it, or opens it when it exists.
    virtual std::int32_t CreateKey(RegHandle hive, const std::string& subKey, RegHandle& key) = 0;
    // Stores a REG_SZ value, creating or replacing it.
    virtual std::int32_t SetStringValue(RegHandle key, const std::string& name,
                                        const std::string& data) = 0;
    // Reads a value's bytes with its zero terminator into `buffer`. `size` is in: the
    // capacity in bytes; out: the bytes the value holds (234 when they don't fit).
    virtual std::int32_t QueryValue(RegHandle key, const std::string& name, std::string& buffer,
                                    std::uint32_t& size) = 0;
    virtual std::int32_t CloseKey(RegHandle key) = 0;

    // Creates the key (and any missing keys above it) and stores `values` under it as REG_SZ
    // values, as one change where the store can make it one: a crash or a failure then
    // leaves the registry as it was or with the whole key. This default makes the calls
    // one by one and stops at the first failure.
    virtual std::int32_t CreateKeyWithValues(RegHandle hive, const std::string& subKey,
                                             const std::vector<StringValue>& values);
};

}  // namespace tarnbeck
