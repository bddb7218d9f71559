#include "userlist/TextHash.h"

#include <QHashFunctions>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tarnbeck::userlist {

// XXH3: fast on the short texts of a users list, and plain scalar code for them. Qt's own
// qHash uses 256-bit AES instructions on processors that have them and (in Qt 6.4) returns
// with the upper halves of the vector registers in use, which slows the engine's SSE
// cipher code between the rows on processors that charge for the switch.
std::uint64_t TextHash(QByteArrayView text) noexcept {
    static const std::uint64_t seed = QHashSeed::globalSeed();
    return XXH3_64bits_withSeed(text.data(), static_cast<std::size_t>(text.size()), seed);
}

}  // namespace tarnbeck::userlist
