#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

// Helpers shared by the fuzz targets: a property check that stops the run, a reader that
// takes typed pieces from the input, and a scratch folder for targets that need files.
namespace tarnbeck::fuzz {

// Stops at once when a property does not hold, so that libFuzzer (or the replay in ctest)
// reports the input.
inline void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

// Takes bytes, numbers and strings off the front of the input; past its end everything is
// zero or empty, so every input decodes to something.
class InputReader {
  public:
    InputReader(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}

    bool empty() const { return rest_.empty(); }
    std::uint8_t Byte() {
        if (rest_.empty()) {
            return 0;
        }
        const auto b = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return b;
    }
    // A string of up to `maxLength` bytes, its length given by the next byte (or two).
    std::string String(std::size_t maxLength) {
        std::size_t length = Byte();
        if (maxLength > 255) {
            length = length | (static_cast<std::size_t>(Byte()) << 8);
        }
        length = std::min({length, maxLength, rest_.size()});
        std::string out(rest_.substr(0, length));
        rest_.remove_prefix(length);
        return out;
    }
    // Everything not taken yet.
    std::string Rest() {
        std::string out(rest_);
        rest_ = {};
        return out;
    }

  private:
    std::string_view rest_;
};

// A folder of this process for the files a target works on, on tmpfs where there is one
// (the store flushes every write to disk); removed when the process ends.
inline const std::string& ScratchFolder() {
    // Never destroyed, so that the removal at exit still has it.
    static const std::string* const folder = [] {
        const char* const bases[] = {"/dev/shm", std::getenv("TMPDIR"), "/tmp"};
        for (const char* base : bases) {
            if (base == nullptr || ::access(base, W_OK) != 0) {
                continue;
            }
            auto* made = new std::string(std::string(base) + "/tarnbeck-fuzz.XXXXXX");
            if (::mkdtemp(made->data()) != nullptr) {
                std::atexit([] { std::filesystem::remove_all(ScratchFolder()); });
                return made;
            }
            delete made;
        }
        std::abort();
    }();
    return *folder;
}

}  // namespace tarnbeck::fuzz
