#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RegistryStore.h"

namespace tarnbeck {

// The hive file of this user: $TARNBECK_REGISTRY when set and not empty, otherwise
// ${XDG_CONFIG_HOME:-$HOME/.config}/kavenda/registry.reg (a relative XDG_CONFIG_HOME is
// ignored). Empty when neither a hive variable nor a home folder is known.
std::string RegistryHivePathFromEnvironment();

// A registry kept in one text file in REGEDIT4 syntax, UTF-8:
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software]
//   "Name"="data with \\ and \" escaped"
//   @="the unnamed value"
//
// Every key of a path has its own section, so an empty key exists. Key and value names
// compare case-insensitively (ASCII letters) and keep the spelling they were created with.
// "dword:" and "hex:" / "hex(n):" values written by other tools are read and kept.
//
// Every call reads the file afresh, so several programs can share it. A change takes an
// exclusive flock on "<hive>.lock", re-reads the file, writes "<hive>.tmp" in the same
// folder, fsyncs it and renames it over the hive; a reader sees the old or the new file,
// never a part. A missing hive is an empty registry (only the root keys exist). A hive
// that can't be parsed gives 1015 for reads and writes and is never written. Names and
// data that the format can't hold (CR, LF, NUL, bytes undefined in Windows-874) give 87.
class FileRegistryStore final : public RegistryStore {
  public:
    explicit FileRegistryStore(std::string hivePath);

    // The store of this user's hive: the path is taken from the environment on every call
    // (see RegistryHivePathFromEnvironment), so a change of TARNBECK_REGISTRY is followed.
    static std::shared_ptr<FileRegistryStore> ForEnvironment();

    // The hive file the next call works on.
    std::string hivePath() const;

    std::int32_t OpenKey(RegHandle hive, const std::string& subKey, std::uint32_t access,
                         RegHandle& key) override;
    std::int32_t CreateKey(RegHandle hive, const std::string& subKey, RegHandle& key) override;
    std::int32_t SetStringValue(RegHandle key, const std::string& name,
                                const std::string& data) override;
    std::int32_t QueryValue(RegHandle key, const std::string& name, std::string& buffer,
                            std::uint32_t& size) override;
    std::int32_t CloseKey(RegHandle key) override;
    // One replacement of the hive file: a crash leaves no key or the whole key.
    std::int32_t CreateKeyWithValues(RegHandle hive, const std::string& subKey,
                                     const std::vector<StringValue>& values) override;

    // Number of keys open on this store (for checks that every key was closed).
    std::size_t OpenKeyCount() const;

  private:
    // An open key: its root and the path below it, names in UTF-8 as the caller spelt them.
    struct OpenEntry {
        RegHandle root = 0;
        std::vector<std::string> path;
        std::uint32_t access = 0;
    };

    // The key that `hive` and `subKey` name, without looking at the file.
    std::int32_t Resolve(RegHandle hive, const std::string& subKey, OpenEntry& entry) const;
    // The key of an open handle (or a root handle), checked for the `need` access bits.
    std::int32_t Lookup(RegHandle key, std::uint32_t need, OpenEntry& entry) const;
    RegHandle Remember(OpenEntry entry);

    std::string hivePath_;
    bool followEnvironment_ = false;
    mutable std::mutex mutex_;
    std::map<RegHandle, OpenEntry> open_;
    RegHandle nextHandle_ = 0x100;
};

}  // namespace tarnbeck
