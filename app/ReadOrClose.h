#pragma once

#include <utility>

#include "db/Recordset.h"

namespace tarnbeck {

// Runs a read over a query recordset. When the read fails half-way, the recordset stops
// reading before the failure goes on to the caller: a query left standing on a row keeps
// the shared file read-locked, so the site's other programs could not write it. What was
// read before the failure stays where the read put it.
template <typename Read>
void ReadOrClose(db::Recordset& rs, Read&& read) {
    try {
        std::forward<Read>(read)();
    } catch (...) {
        rs.Close();
        throw;
    }
}

}  // namespace tarnbeck
