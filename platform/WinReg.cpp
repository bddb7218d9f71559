#include "platform/WinReg.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/Messages.h"
#include "platform/Windows874.h"

namespace tarnbeck::WinReg {

namespace {

constexpr std::uint32_t kReadBufferBytes = 255;

// The module's state: one instance for the program, shared by all operations, which are
// therefore not re-entrant.
struct ModuleState {
    RegHandle currentKey = 0;
    RegHandle currentHive = 0;
    std::int32_t lastResult = 0;
    std::string readBuffer;
    std::uint32_t readBufferSize = 0;
    bool showRegistryErrors = false;
    std::shared_ptr<RegistryStore> store;
};

ModuleState& State() {
    static ModuleState state;
    return state;
}

// A message box that fails must not keep an operation from closing its key.
void Report(const std::string& prompt) noexcept {
    try {
        ShowMessage(prompt);
    } catch (...) {
    }
}

void ReportFailure() {
    if (State().showRegistryErrors) {
        Report(RegistryErrorText(State().lastResult));
    }
}

// The store set by UseStore; without one every operation fails as if the registry could
// not be opened.
std::shared_ptr<RegistryStore> CurrentStore() {
    return State().store;
}

RegHandle HiveFromName(std::string_view name) {
    static constexpr std::pair<std::string_view, RegHandle> kHives[] = {
        {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT_HANDLE},
        {"HKEY_CURRENT_USER", HKEY_CURRENT_USER_HANDLE},
        {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE_HANDLE},
        {"HKEY_USERS", HKEY_USERS_HANDLE},
        {"HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA_HANDLE},
        {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG_HANDLE},
        {"HKEY_DYN_DATA", HKEY_DYN_DATA_HANDLE},
    };
    for (const auto& [hiveName, handle] : kHives) {
        if (hiveName == name) {  // exact: the root names are matched case-sensitively
            return handle;
        }
    }
    return 0;
}

// Splits "HKEY_...\sub\key" into its hive and the sub-key path (left in KeyPath). A path
// that doesn't begin with "HKEY_" or ends with a backslash is reported and gives 0.
RegHandle SplitKeyPath(std::string& KeyPath) {
    if (KeyPath.size() < 5 || KeyPath.compare(0, 5, "HKEY_") != 0 || KeyPath.back() == '\\') {
        Report("Incorrect Format:\n\n" + KeyPath);
        return 0;
    }
    const std::size_t slash = KeyPath.find('\\');
    if (slash == std::string::npos) {
        const RegHandle hive = HiveFromName(KeyPath);
        KeyPath.clear();
        return hive;
    }
    const RegHandle hive = HiveFromName(std::string_view(KeyPath).substr(0, slash));
    KeyPath.erase(0, slash + 1);
    return hive;
}

// Runs one public operation so that nothing it meets (a store that throws, a message box
// that throws) reaches the caller; a failure then gives `failure`.
template <typename Result, typename Fn>
Result Guarded(Result failure, Fn&& fn) noexcept {
    try {
        return fn();
    } catch (...) {
        State().currentKey = 0;
        return failure;  // false or the empty text: copying it can't throw
    }
}

void CloseCurrent(RegistryStore& store) {
    const std::int32_t rc = store.CloseKey(State().currentKey);
    State().currentKey = 0;
    // The operation's own result stays readable unless the close itself failed.
    if (rc != regresult::Success) {
        State().lastResult = rc;
    }
}

enum class KeyUse { Read, Write, Create };
enum class OnFailure { Quiet, Report };

// The prologue of every operation: splits the path into State().currentHive, then opens
// the key for `use` (creating it for Create) as State().currentKey, with the result in
// State().lastResult. Gives the store holding the open key, or null when the path is
// malformed or the store refused; a refusal is reported when `onFailure` says so.
std::shared_ptr<RegistryStore> OpenCurrent(const std::string& KeyPath, KeyUse use,
                                           OnFailure onFailure) {
    std::string subKey = KeyPath;
    State().currentHive = SplitKeyPath(subKey);
    if (State().currentHive == 0) {
        return nullptr;
    }
    auto store = CurrentStore();
    if (!store) {
        State().lastResult = regresult::CantOpen;
        return nullptr;
    }
    if (!FitsWindows874(subKey)) {
        // No key can have a name the code page can't hold; none is made with "?" instead.
        State().lastResult =
            use == KeyUse::Read ? regresult::FileNotFound : regresult::InvalidParameter;
        if (onFailure == OnFailure::Report) {
            ReportFailure();
        }
        return nullptr;
    }
    const std::string storeSubKey = Utf8ToWindows874(subKey);
    if (use == KeyUse::Create) {
        State().lastResult = store->CreateKey(State().currentHive, storeSubKey, State().currentKey);
    } else {
        const std::uint32_t access = use == KeyUse::Read ? KEY_READ_ACCESS : KEY_WRITE_ACCESS;
        State().lastResult =
            store->OpenKey(State().currentHive, storeSubKey, access, State().currentKey);
    }
    if (State().lastResult != regresult::Success) {
        if (onFailure == OnFailure::Report) {
            ReportFailure();
        }
        return nullptr;
    }
    return store;
}

// Whether the key can be opened (or created) for `use`; the key is closed again.
bool OpenAndClose(const std::string& KeyPath, KeyUse use) {
    const auto store = OpenCurrent(KeyPath, use, OnFailure::Quiet);
    if (!store) {
        return false;
    }
    CloseCurrent(*store);
    return true;
}

}  // namespace

bool KeyExists(const std::string& KeyPath) {
    return Guarded(false, [&] { return OpenAndClose(KeyPath, KeyUse::Read); });
}

bool CreateKey(const std::string& KeyPath) {
    return Guarded(false, [&] { return OpenAndClose(KeyPath, KeyUse::Create); });
}

bool SetStringValue(const std::string& KeyPath, const std::string& ValueName,
                    const std::string& Data) {
    return Guarded(false, [&] {
        const auto store = OpenCurrent(KeyPath, KeyUse::Write, OnFailure::Report);
        if (!store) {
            return false;
        }
        // The store is handed the text without its terminator and keeps it with one. A
        // name or text the code page can't hold is refused rather than stored with "?".
        if (FitsWindows874(ValueName) && FitsWindows874(Data)) {
            State().lastResult = store->SetStringValue(
                State().currentKey, Utf8ToWindows874(ValueName), Utf8ToWindows874(Data));
        } else {
            State().lastResult = regresult::InvalidParameter;
        }
        const bool stored = State().lastResult == regresult::Success;
        if (!stored) {
            ReportFailure();
        }
        CloseCurrent(*store);
        return stored;
    });
}

std::string GetStringValue(const std::string& KeyPath, const std::string& ValueName) {
    return Guarded(std::string(), [&] {
        State().readBuffer.clear();
        State().readBufferSize = 0;
        const auto store = OpenCurrent(KeyPath, KeyUse::Read, OnFailure::Report);
        if (!store) {
            return std::string();
        }
        State().readBuffer.assign(kReadBufferBytes, ' ');
        State().readBufferSize = kReadBufferBytes;
        if (FitsWindows874(ValueName)) {
            State().lastResult = store->QueryValue(State().currentKey, Utf8ToWindows874(ValueName),
                                                   State().readBuffer, State().readBufferSize);
        } else {
            State().lastResult = regresult::FileNotFound;  // no value has such a name
        }
        if (State().lastResult != regresult::Success) {
            ReportFailure();
            CloseCurrent(*store);
            return std::string();
        }
        CloseCurrent(*store);
        // Exactly the stored text: the bytes the value holds, up to its terminator (or the
        // first NUL of a value written by another program), spaces included.
        std::string bytes = State().readBuffer.substr(
            0, std::min<std::size_t>(State().readBufferSize, State().readBuffer.size()));
        if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos) {
            bytes.resize(nul);
        }
        return Windows874ToUtf8(bytes);
    });
}

bool CreateKeyWithValues(const std::string& KeyPath,
                         const std::vector<std::pair<std::string, std::string>>& values) {
    return Guarded(false, [&] {
        std::string subKey = KeyPath;
        State().currentHive = SplitKeyPath(subKey);
        if (State().currentHive == 0) {
            return false;
        }
        const auto store = CurrentStore();
        if (!store) {
            State().lastResult = regresult::CantOpen;
            return false;
        }
        std::vector<StringValue> storeValues;
        bool fits = FitsWindows874(subKey);
        for (const auto& [name, data] : values) {
            fits = fits && FitsWindows874(name) && FitsWindows874(data);
            storeValues.push_back(StringValue{Utf8ToWindows874(name), Utf8ToWindows874(data)});
        }
        State().lastResult = fits ? store->CreateKeyWithValues(
                                        State().currentHive, Utf8ToWindows874(subKey), storeValues)
                                  : regresult::InvalidParameter;
        return State().lastResult == regresult::Success;
    });
}

std::string RegistryErrorText(std::int32_t code) {
    switch (code) {
        case 2:
        case 1010:
            return "Bad Key Name";
        case 4:
        case 1012:
            return "Can't Read Key";
        case 5:
            return "Access to this key is denied";
        case 8:
        case 14:
            return "Out of memory";
        case 87:
            return "Invalid Parameter";
        case 234:
            return "There is more data than the buffer has been allocated to hold.";
        case 1009:
        case 1015:
            return "The Registry Database is corrupt!";
        case 1011:
            return "Can't Open Key";
        case 1013:
            return "Can't Write Key";
        default:
            // The number is written as the runtime prints numbers: a space before a
            // number that is not negative, a minus sign before one that is.
            std::string text = "Undefined Error Code:  ";
            if (code >= 0) {
                text += ' ';
            }
            text += std::to_string(code);
            return text;
    }
}

std::int32_t LastRegistryResult() {
    return State().lastResult;
}

void SetShowRegistryErrors(bool show) {
    State().showRegistryErrors = show;
}

void UseStore(std::shared_ptr<RegistryStore> store) {
    State().store = std::move(store);
}

}  // namespace tarnbeck::WinReg
