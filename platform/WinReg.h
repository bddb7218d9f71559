#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/RegistryStore.h"

// Registry helpers that address a key by one text, the full path beginning with the root
// key's name ("HKEY_CURRENT_USER\Software\..."). Texts are UTF-8; they cross to the store
// in the Windows-874 code page; a name or text the code page can't hold is never stored
// with "?" in its place: the write fails with 87. No operation throws.
namespace tarnbeck::WinReg {

bool KeyExists(const std::string& KeyPath);
bool CreateKey(const std::string& KeyPath);
bool SetStringValue(const std::string& KeyPath, const std::string& ValueName,
                    const std::string& Data);
std::string GetStringValue(const std::string& KeyPath, const std::string& ValueName);

// Creates the key with all of `values` (name, data) as one change of the registry where the
// store allows it, so that an interruption leaves no key or the whole key. True on success.
bool CreateKeyWithValues(const std::string& KeyPath,
                         const std::vector<std::pair<std::string, std::string>>& values);
std::string RegistryErrorText(std::int32_t code);

// Result code of the last registry call. Closing a key after a failed call keeps the code
// of that failure, unless the close fails itself.
std::int32_t LastRegistryResult();

// When true, failed opens, writes and reads of SetStringValue and GetStringValue are
// reported in a message box (platform/Messages.h). False unless a caller sets it.
void SetShowRegistryErrors(bool show);

// The store the operations work on, set once by the program (on Linux the file store of
// FileRegistryStore::ForEnvironment()). Without one every operation fails with 1011.
void UseStore(std::shared_ptr<RegistryStore> store);

}  // namespace tarnbeck::WinReg
