#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/RegistryStore.h"

namespace tarnbeck {

// The Windows registry itself, through advapi32's ANSI entry points (RegOpenKeyExA,
// RegCreateKeyExA, RegSetValueExA, RegQueryValueExA, RegCloseKey): names and data cross in
// the system's ANSI code page, Windows-874 on a Thai system, and every result code is the
// registry's own. Built for Windows only.
//
// A registry handle is a pointer on 64-bit Windows, so the store hands out 32-bit numbers
// of its own for the keys it opened; the predefined root handles keep their numbers. A
// name or key path holding a NUL, which the ANSI entry points can't carry, gives 87 (2
// for a read), as no key or value could have it.
class Win32RegistryStore final : public RegistryStore {
  public:
    Win32RegistryStore() = default;
    ~Win32RegistryStore() override;
    Win32RegistryStore(const Win32RegistryStore&) = delete;
    Win32RegistryStore& operator=(const Win32RegistryStore&) = delete;

    std::int32_t OpenKey(RegHandle hive, const std::string& subKey, std::uint32_t access,
                         RegHandle& key) override;
    // Opens with the most access the caller has, as RegCreateKeyA does.
    std::int32_t CreateKey(RegHandle hive, const std::string& subKey, RegHandle& key) override;
    // Hands the registry the text with its terminator, so that it stores exactly that.
    std::int32_t SetStringValue(RegHandle key, const std::string& name,
                                const std::string& data) override;
    std::int32_t QueryValue(RegHandle key, const std::string& name, std::string& buffer,
                            std::uint32_t& size) override;
    std::int32_t CloseKey(RegHandle key) override;

    // Number of keys open on this store (for checks that every key was closed).
    std::size_t OpenKeyCount() const;

  private:
    // The registry's handle for one of ours (a root or a key opened here), or null.
    void* Lookup(RegHandle key) const;
    RegHandle Remember(void* hkey);

    mutable std::mutex mutex_;
    std::map<RegHandle, void*> open_;
    RegHandle nextHandle_ = 0x100;
};

}  // namespace tarnbeck
