#include "password/Codec.h"

#include <cstdint>
#include <limits>

#include "platform/RuntimeError.h"

namespace tarnbeck {

namespace {

void CheckLength(std::string_view text) {
    if (text.size() > Codec::MaxLength) {
        throw RuntimeError(err::Overflow);
    }
}

int CodeOf(char c) {
    return static_cast<unsigned char>(c);
}

char CharOf(long long value) {
    if (value < 0 || value > 255) {
        throw RuntimeError(err::InvalidArgument);
    }
    return static_cast<char>(static_cast<unsigned char>(value));
}

// The keyed operations' key walk: one digit per produced character, the key reused from
// its first digit once it runs out, and no restart between the two halves.
class KeyWalk {
  public:
    explicit KeyWalk(std::string_view key) : key_(key) {}

    int Next() {
        if (pos_ >= key_.size()) {
            pos_ = 0;
        }
        if (pos_ >= key_.size()) {  // empty key: the first character is missing
            throw RuntimeError(err::TypeMismatch);
        }
        const char c = key_[pos_++];
        if (c < '0' || c > '9') {
            throw RuntimeError(err::TypeMismatch);
        }
        return c - '0';
    }

  private:
    std::string_view key_;
    std::size_t pos_ = 0;
};

// The keyless pair computes in 16-bit signed integers, as the files were made; a step
// that leaves that range is an overflow.
int Checked16(long long value) {
    if (value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max()) {
        throw RuntimeError(err::Overflow);
    }
    return static_cast<int>(value);
}

}  // namespace

std::string Codec::Encode(std::string_view DatStr, std::string_view EncKey) const {
    CheckLength(DatStr);
    const std::size_t n = DatStr.size() / 2;
    std::string out;
    out.reserve(DatStr.size());
    KeyWalk walk(EncKey);
    for (std::size_t i = n; i >= 1; --i) {
        const int d = walk.Next();
        out.push_back(CharOf(CodeOf(DatStr[i - 1]) - 15 + 5 * d));
    }
    for (std::size_t i = n + 1; i <= DatStr.size(); ++i) {
        const int d = walk.Next();
        out.push_back(CharOf(CodeOf(DatStr[i - 1]) - 15 + 5 * d));
    }
    return out;
}

std::string Codec::Decode(std::string_view DatStr, std::string_view DecKey) const {
    CheckLength(DatStr);
    const std::size_t n = DatStr.size() / 2;
    // The deciphered first half goes in front as it is read, so it ends up reversed.
    std::string out(DatStr.size(), '\0');
    KeyWalk walk(DecKey);
    for (std::size_t i = 1; i <= n; ++i) {
        const int d = walk.Next();
        out[n - i] = CharOf(CodeOf(DatStr[i - 1]) - 5 * d + 15);
    }
    for (std::size_t i = n + 1; i <= DatStr.size(); ++i) {
        const int d = walk.Next();
        out[i - 1] = CharOf(CodeOf(DatStr[i - 1]) - 5 * d + 15);
    }
    return out;
}

std::string Codec::UsrEncode(std::string_view DatStr) const {
    CheckLength(DatStr);
    const std::size_t n = DatStr.size() / 2;
    std::string out;
    out.reserve(DatStr.size());
    auto shift = [&](std::size_t i) {
        const int twice = Checked16(2 * static_cast<long long>(i));
        const int base = Checked16(CodeOf(DatStr[i - 1]) - 15);
        out.push_back(CharOf(Checked16(static_cast<long long>(base) + twice)));
    };
    for (std::size_t i = n; i >= 1; --i) {
        shift(i);
    }
    for (std::size_t i = n + 1; i <= DatStr.size(); ++i) {
        shift(i);
    }
    return out;
}

std::string Codec::UsrDecode(std::string_view DatStr) const {
    CheckLength(DatStr);
    const std::size_t n = DatStr.size() / 2;
    std::string out;
    out.reserve(DatStr.size());
    // Position in the result: t for the first half, which comes out reversed, i after it.
    auto shift = [&](std::size_t i, std::size_t position) {
        const int twice = Checked16(2 * static_cast<long long>(position));
        const int base = Checked16(CodeOf(DatStr[i - 1]) + 15);
        out.push_back(CharOf(Checked16(static_cast<long long>(base) - twice)));
    };
    std::size_t t = 1;
    for (std::size_t i = n; i >= 1; --i) {
        shift(i, t++);
    }
    for (std::size_t i = n + 1; i <= DatStr.size(); ++i) {
        shift(i, i);
    }
    return out;
}

}  // namespace tarnbeck
