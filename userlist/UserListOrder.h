#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "userlist/Collation.h"
#include "userlist/CollationOrder.h"
#include "userlist/UserListColumns.h"

namespace tarnbeck::userlist {

class UserNameIndex;
class UserRows;

// The order a users list shows its rows in: the log-on order as read, or sorted by one
// column, ascending or descending. Rows that sort equal keep the log-on order. Sequence
// numbers sort as numbers, dates as dates (year, month, day), times as their text, and
// names and computers in the Thai collation.
class UserListOrder {
  public:
    UserListOrder();
    ~UserListOrder();
    UserListOrder(const UserListOrder&) = delete;
    UserListOrder& operator=(const UserListOrder&) = delete;

    // The column to sort by; the blank column or a negative number keeps the log-on order.
    void Choose(int column, bool descending);
    int column() const noexcept { return column_; }
    bool descending() const noexcept { return descending_; }

    // Works out the order of the rows as they are now: after a fill or a new choice. The
    // name index holds the rows' names.
    void Update(const UserRows& rows, const UserNameIndex& names);

    // The row shown at a position (0 .. rows - 1).
    std::uint32_t RowAt(std::size_t position) const noexcept {
        if (!order_.empty()) {
            return order_[position];
        }
        return static_cast<std::uint32_t>(reversed_ ? count_ - 1 - position : position);
    }

    std::size_t MemoryBytes() const noexcept;
    // Whether a sort has needed the collation yet (it is opened on first use).
    bool CollationOpened() const noexcept { return collation_.IsOpen(); }

    // A row with the number its sort key packs into.
    struct Keyed {
        std::uint64_t key;
        std::uint32_t row;
    };

  private:
    void SortByLogonPart(const UserRows& rows, bool date);

    int column_ = -1;
    bool descending_ = false;
    std::size_t count_ = 0;
    bool reversed_ = false;             // with order_ empty: the log-on order backwards
    std::vector<std::uint32_t> order_;  // empty when the order is the log-on order
    Collation collation_;
    CollationOrder textOrder_;
    // Work lists of the date and time sorts, kept from sort to sort.
    std::vector<Keyed> keyed_;
    std::vector<Keyed> keyedOther_;
    std::vector<std::uint32_t> counts_;
};

}  // namespace tarnbeck::userlist
