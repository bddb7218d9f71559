// The Windows half of the registry editor round trip (WineRegistry drives it from Linux):
//
//   tarnbeck_regprobe import KEY NAMES FILE...
//       For each file: removes HKEY_CURRENT_USER\Software\Kavenda, imports the file with
//       "regedit /S", reads the values NAMES (hex of their Windows-874 bytes, comma-separated)
//       of HKEY_CURRENT_USER\KEY through the Win32 store and prints one line per file:
//       "rc:hex" for each name, in order.
//   tarnbeck_regprobe export KEY FILE NAME=DATA...
//       Removes HKEY_CURRENT_USER\Software\Kavenda, writes the text values (hex, as above)
//       under KEY through the Win32 store and exports the key with "regedit /E FILE".
//
// Exit code 0 when every step worked.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/Win32RegistryStore.h"

namespace {

using tarnbeck::HKEY_CURRENT_USER_HANDLE;
using tarnbeck::KEY_READ_ACCESS;
using tarnbeck::RegHandle;
using tarnbeck::Win32RegistryStore;

std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string ToHex(const std::string& bytes) {
    std::string hex;
    for (const char c : bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
        hex += pair;
    }
    return hex;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    return parts;
}

// Runs the registry editor with `arguments` and gives its exit code (-1 when it didn't run).
long RunRegedit(const std::string& arguments) {
    std::string command = "regedit.exe " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
        std::fprintf(stderr, "regedit did not start: %lu\n", ::GetLastError());
        return -1;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return static_cast<long>(code);
}

bool RemoveKavendaKey() {
    const LONG rc = ::RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Kavenda");
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

int Import(const std::string& key, const std::vector<std::string>& names,
           const std::vector<std::string>& files) {
    int status = 0;
    for (const std::string& file : files) {
        if (!RemoveKavendaKey() || RunRegedit("/S \"" + file + "\"") != 0) {
            status = 1;
        }
        Win32RegistryStore store;
        RegHandle handle = 0;
        const std::int32_t opened =
            store.OpenKey(HKEY_CURRENT_USER_HANDLE, key, KEY_READ_ACCESS, handle);
        std::string line;
        for (const std::string& name : names) {
            std::string buffer;
            std::uint32_t size = 4096;
            const std::int32_t rc =
                opened != 0 ? opened : store.QueryValue(handle, FromHex(name), buffer, size);
            line += (line.empty() ? "" : " ") + std::to_string(rc) + ":" +
                    (rc == 0 ? ToHex(buffer.substr(0, size)) : "");
        }
        if (opened == 0) {
            store.CloseKey(handle);
        }
        std::printf("%s\n", line.c_str());
    }
    return status;
}

int Export(const std::string& key, const std::string& file,
           const std::vector<std::string>& values) {
    if (!RemoveKavendaKey()) {
        return 1;
    }
    Win32RegistryStore store;
    RegHandle handle = 0;
    if (store.CreateKey(HKEY_CURRENT_USER_HANDLE, key, handle) != 0) {
        return 1;
    }
    int status = 0;
    for (const std::string& value : values) {
        const std::vector<std::string> parts = Split(value, '=');
        if (parts.size() != 2 ||
            store.SetStringValue(handle, FromHex(parts[0]), FromHex(parts[1])) != 0) {
            status = 1;
        }
    }
    store.CloseKey(handle);
    if (RunRegedit("/E \"" + file + "\" \"HKEY_CURRENT_USER\\" + key + "\"") != 0) {
        status = 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 4 && args[0] == "import") {
        return Import(args[1], Split(args[2], ','), {args.begin() + 3, args.end()});
    }
    if (args.size() >= 3 && args[0] == "export") {
        return Export(args[1], args[2], {args.begin() + 3, args.end()});
    }
    std::fprintf(stderr,
                 "usage: tarnbeck_regprobe import KEY NAMES FILE... | "
                 "export KEY FILE NAME=DATA...\n");
    return 2;
}
