// The file registry store, driven by a sequence of calls decoded from the input against a
// hive file in a scratch folder (its first content taken from the input too). After every
// call:
//  - a store that has read the file before answers as a new store does (the cache never
//    hides a change);
//  - a call that changed nothing, failed, or met a hive that can't be parsed or has no
//    write permission left the file byte for byte;
//  - a successful change leaves a file in the same form that parses, where every key and
//    value the call did not touch is as it was;
//  - a text just written reads back as it went in.

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/FileRegistryStore.h"
#include "platform/HiveEncoding.h"
#include "platform/RegistryHive.h"
#include "platform/Windows874.h"

using namespace tarnbeck;
using tarnbeck::fuzz::Require;

namespace {

constexpr RegHandle HKCU = HKEY_CURRENT_USER_HANDLE;

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Folded(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
}

using ValueMap = std::map<std::string, std::string>;

void Collect(const reghive::Key& key, const std::string& path, ValueMap& out) {
    out[path] = "(key)";
    for (const reghive::Value& value : key.values()) {
        out[path + '\0' + Folded(value.name)] =
            std::to_string(value.type) + (value.quoted ? "q" : "b") + value.data;
    }
    for (const auto& child : key.children()) {
        Collect(*child, path + "\\" + Folded(child->name()), out);
    }
}

// The hive in the file, when it decodes and parses.
bool ReadHive(const std::string& bytes, reghive::FileEncoding& encoding, ValueMap& values) {
    std::string text;
    reghive::Hive hive;
    if (!reghive::DecodeHiveFile(bytes, encoding, text) ||
        !reghive::ParseHive(std::move(text), hive)) {
        return false;
    }
    values.clear();
    for (const reghive::Key& root : hive.roots) {
        Collect(root, root.name(), values);
    }
    return true;
}

// One open key: its handle in the store under test and its path below HKCU.
struct OpenKey {
    RegHandle handle;
    std::string path;
};

// The path as the registry reads it: repeated backslashes part names as one does.
std::string WithoutEmptyNames(const std::string& path) {
    std::string out;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('\\', start), path.size());
        if (slash > start) {
            out += (out.empty() ? "" : "\\") + path.substr(start, slash - start);
        }
        start = slash + 1;
    }
    return out;
}

std::string Join(const std::string& base, const std::string& sub) {
    return base.empty() ? sub : sub.empty() ? base : base + "\\" + sub;
}

// What a new store says of a value (result code and bytes).
std::string FreshQuery(const std::string& hive, const std::string& path, const std::string& name,
                       std::uint32_t capacity) {
    FileRegistryStore fresh(hive);
    RegHandle key = 0;
    std::int32_t rc = fresh.OpenKey(HKCU, path, KEY_READ_ACCESS, key);
    std::string buffer;
    if (rc == 0) {
        rc = fresh.QueryValue(key, name, buffer, capacity);
        fresh.CloseKey(key);
    }
    return std::to_string(rc) + ":" + std::to_string(capacity) + ":" + buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputReader input(data, size);
    const std::string hive = fuzz::ScratchFolder() + "/registry.reg";
    for (const char* suffix : {"", ".lock", ".tmp"}) {
        std::remove((hive + suffix).c_str());
    }
    if (input.Byte() % 4 != 0) {
        std::ofstream(hive, std::ios::binary) << input.String(4096);
    }
    FileRegistryStore store(hive);
    store.SetRecheckWindow(std::chrono::nanoseconds(0));  // the cache at work at once
    std::vector<OpenKey> open;
    const auto pick = [&](std::uint8_t b) -> OpenKey {
        return b % 4 == 0 || open.empty() ? OpenKey{HKCU, ""} : open[b % open.size()];
    };

    for (int step = 0; step < 24 && !input.empty(); ++step) {
        const std::string before = Contents(hive);
        struct stat st {};
        const bool exists = ::stat(hive.c_str(), &st) == 0;
        const bool readOnly = exists && (st.st_mode & 0222) == 0;
        reghive::FileEncoding encodingBefore;
        ValueMap valuesBefore;
        const bool parsedBefore = ReadHive(before, encodingBefore, valuesBefore);

        std::int32_t rc = -1;
        bool writes = true;
        std::string touchedPath = "\x01";  // the key path whose values a write may change
        const std::uint8_t op = input.Byte() % 8;
        const OpenKey at = pick(input.Byte());
        switch (op) {
            case 0: {  // open
                writes = false;
                const std::string sub = input.String(24);
                RegHandle key = 0;
                rc = store.OpenKey(at.handle, sub,
                                   input.Byte() % 2 ? KEY_READ_ACCESS : KEY_WRITE_ACCESS, key);
                if (rc == 0) {
                    open.push_back({key, Join(at.path, sub)});
                }
                break;
            }
            case 1: {  // create
                const std::string sub = input.String(24);
                RegHandle key = 0;
                rc = store.CreateKey(at.handle, sub, key);
                if (rc == 0) {
                    open.push_back({key, Join(at.path, sub)});
                }
                break;
            }
            case 2:
            case 3: {  // set a text, then read it back
                const std::string name = input.String(16);
                const std::string text = input.String(32);
                rc = store.SetStringValue(at.handle, name, text);
                touchedPath = at.path;
                if (rc == 0) {
                    std::string buffer;
                    std::uint32_t capacity = 4096;
                    const std::int32_t read = store.QueryValue(at.handle, name, buffer, capacity);
                    Require(read == 5 || (read == 0 && buffer == text + '\0'),
                            "a text written reads back");  // 5: a key opened for writing only
                }
                break;
            }
            case 4: {  // read, and compare with a new store
                writes = false;
                const std::string name = input.String(16);
                const std::uint32_t capacity = input.Byte();
                std::uint32_t needed = capacity;
                std::string buffer;
                rc = store.QueryValue(at.handle, name, buffer, needed);
                if (rc != 6 && rc != 5 && rc != 1018) {  // handles are this store's own
                    Require(std::to_string(rc) + ":" + std::to_string(needed) + ":" + buffer ==
                                FreshQuery(hive, at.path, name, capacity),
                            "a store that read the file before answers as a new one");
                }
                break;
            }
            case 5: {  // close
                writes = false;
                if (!open.empty()) {
                    const std::size_t i = input.Byte() % open.size();
                    Require(store.CloseKey(open[i].handle) == 0, "an open key closes");
                    open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
                }
                break;
            }
            case 6: {  // a key with its values in one change
                const std::string sub = input.String(24);
                std::vector<StringValue> values(input.Byte() % 4);
                for (StringValue& value : values) {
                    value.name = input.String(16);
                    value.data = input.String(32);
                }
                rc = store.CreateKeyWithValues(at.handle, sub, values);
                touchedPath = Join(at.path, sub);
                break;
            }
            case 7: {  // another program: rewrites the file in place, or changes its mode
                writes = false;
                if (input.Byte() % 2 != 0) {
                    std::ofstream(hive, std::ios::binary | std::ios::trunc) << input.String(512);
                } else if (exists) {
                    ::chmod(hive.c_str(), readOnly ? 0600 : 0444);
                }
                continue;
            }
        }

        const std::string after = Contents(hive);
        if (!writes || rc != 0 || !parsedBefore || readOnly) {
            Require(after == before,
                    "a read, a failure or a hive it may not write stays as it was");
            if (writes && exists && !parsedBefore) {
                // 161, 87 and 6: a path or handle refused before the file is looked at.
                Require(rc == 1015 || rc == 161 || rc == 87 || rc == 6 || rc == 5,
                        "a hive that can't be parsed is refused");
            }
            if (writes && readOnly && parsedBefore && op != 1) {  // an existing key opens
                Require(rc != 0, "a hive without write permission is refused");
            }
            continue;
        }
        if (after == before) {
            continue;  // nothing to change
        }
        reghive::FileEncoding encodingAfter;
        ValueMap valuesAfter;
        Require(ReadHive(after, encodingAfter, valuesAfter), "a written hive parses");
        if (exists && !before.empty()) {
            // A file that is now pure ASCII reads the same in either 8-bit encoding.
            Require((encodingAfter.text == encodingBefore.text &&
                     encodingAfter.byteOrderMark == encodingBefore.byteOrderMark) ||
                        (!encodingBefore.byteOrderMark &&
                         encodingBefore.text != reghive::TextEncoding::Utf16Le &&
                         Windows874ToUtf8(after) == after),
                    "a written hive keeps its encoding");
        }
        const std::string touched =
            "HKEY_CURRENT_USER" +
            (touchedPath.empty() ? ""
                                 : "\\" + Folded(Windows874ToUtf8(WithoutEmptyNames(touchedPath))));
        for (const auto& [name, value] : valuesBefore) {
            const auto found = valuesAfter.find(name);
            Require(found != valuesAfter.end(), "every key and value stays");
            if (!name.starts_with(touched + '\0')) {
                Require(found->second == value, "what the call did not touch is as it was");
            }
        }
    }
    for (const OpenKey& key : open) {
        store.CloseKey(key.handle);
    }
    Require(store.OpenKeyCount() == 0, "every key closed");
    ::chmod(hive.c_str(), 0600);
    return 0;
}
