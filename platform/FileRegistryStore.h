#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/RegistryStore.h"

namespace tarnbeck {

namespace reghive {
struct Hive;
}  // namespace reghive

// The hive file of this user: $TARNBECK_REGISTRY when set and not empty, otherwise
// ${XDG_CONFIG_HOME:-$HOME/.config}/kavenda/registry.reg (a relative XDG_CONFIG_HOME is
// ignored). Empty when neither a hive variable nor a home folder is known.
std::string RegistryHivePathFromEnvironment();

// A registry kept in one file in the registry editor's import and export syntax:
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software]
//   "Name"="data with \\ and \" escaped"
//   @="the unnamed value"
//
// It reads every form the editor writes and Windows leaves: REGEDIT4 in UTF-8 or in the
// Thai code page, "Windows Registry Editor Version 5.00" in UTF-16 with a byte order mark
// or in UTF-8, CRLF or LF, "dword:" and "hex:" / "hex(n):" data over one or more lines. A
// write keeps the form it found (header, encoding, byte order mark, line ends) and every
// line the program did not change; a new hive is REGEDIT4 in UTF-8 with LF. Every key of
// a path the program adds gets its own section, so an empty key exists. Key and value
// names compare case-insensitively (ASCII letters) and keep the spelling they were
// created with. A text value of another type (hex(1), hex(2), hex(7)) reads as the code
// page's bytes, as the "A" entry points give it.
//
// Several programs can share the file. A read uses the hive parsed last as long as the
// file is the same (device, inode, size, change and modification times) and was not
// changed within the last two seconds (a change inside the file system's clock tick may
// leave the times as they were); otherwise it reads the file again. A change takes an
// exclusive flock on "<hive>.lock", always re-reads the file, writes "<hive>.tmp" in the
// same folder, fsyncs it and renames it over the hive; a reader sees the old or the new
// file, never a part. A missing hive is an empty registry (only the root keys exist). A
// hive that can't be parsed gives 1015 for reads and writes and is never written. A hive
// without write permission (no write bit, or not writable for this user) refuses every
// change with 5 and stays as it is. Names that a line can't hold (CR, LF, NUL) and names
// or data with bytes that Windows-874 leaves undefined give 87; a text holding CR, LF or NUL
// is stored as the registry stores it, in its byte form (hex(1)).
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
    // Number of times the hive file was read and parsed (for checks of the cache).
    std::size_t ParseCount() const;
    // How long after its last change a file is read again on every call (two seconds
    // unless set; tests set 0 to see the cache at work).
    void SetRecheckWindow(std::chrono::nanoseconds window);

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

    struct Loaded;  // a hive file as it was read and parsed
    // The hive of the file at hivePath(): the one read before while the file is the same,
    // otherwise read afresh.
    std::int32_t Load(std::shared_ptr<const Loaded>& loaded);
    std::int32_t ReadAndParse(const std::string& path, Loaded& loaded);
    // Runs `change` on the hive under the exclusive lock, the file read afresh, and writes
    // the result when it reports a change.
    std::int32_t Modify(const std::function<std::int32_t(reghive::Hive&, bool&)>& change);

    std::string hivePath_;
    bool followEnvironment_ = false;
    mutable std::mutex mutex_;
    std::map<RegHandle, OpenEntry> open_;
    RegHandle nextHandle_ = 0x100;
    std::shared_ptr<const Loaded> cached_;
    std::chrono::nanoseconds recheckWindow_ = std::chrono::seconds(2);
    std::size_t parseCount_ = 0;
};

}  // namespace tarnbeck
