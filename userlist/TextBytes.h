#pragma once

#include <QByteArrayView>
#include <cstdint>
#include <cstring>

namespace tarnbeck::userlist {

// Whether a text is plain ASCII: looked at eight bytes at a time (the last eight may
// overlap the ones before), as the order by date and time looks at every row's text.
inline bool IsAscii(QByteArrayView text) noexcept {
    const char* at = text.data();
    const qsizetype size = text.size();
    const auto word = [at](qsizetype offset) {
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, at + offset, 8);
        return bytes;
    };
    std::uint64_t high = 0;
    if (size >= 8) {
        for (qsizetype i = 0; i + 8 <= size; i += 8) {
            high |= word(i);
        }
        high |= word(size - 8);
    } else {
        for (qsizetype i = 0; i < size; ++i) {
            high |= static_cast<unsigned char>(at[i]);
        }
    }
    return (high & 0x8080808080808080ULL) == 0;
}

}  // namespace tarnbeck::userlist
