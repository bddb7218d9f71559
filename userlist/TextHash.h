#pragma once

#include <QByteArrayView>
#include <cstdint>

namespace tarnbeck::userlist {

// The hash of a text with this run's random seed, so that texts met in the data cannot be
// chosen to collide. The list hashes its rows' texts with it, and the list's view its cells'
// (see TextHash.cpp for why not Qt's own).
std::uint64_t TextHash(QByteArrayView text) noexcept;

}  // namespace tarnbeck::userlist
