#pragma once

#include <QByteArrayView>
#include <cstdint>
#include <vector>

struct UCollator;

namespace tarnbeck::userlist {

// The order of names a Thai reader expects: the Thai locale's collation (Thai words in
// dictionary order, leading vowels skipped, then Latin letters alphabetically), with runs
// of digits compared by their value, as people count ("PC-2" before "PC-10"). The
// program's data is Thai whatever the machine's locale, as its code page is. Texts are
// compared as UTF-8, without converting them.
//
// The collator is opened by the first comparison, not before: a start-up that sorts nothing
// does not pay for loading the collation's data.
class Collation {
  public:
    Collation();
    ~Collation();
    Collation(const Collation&) = delete;
    Collation& operator=(const Collation&) = delete;

    // Negative, zero or positive as a sorts before, with or after b. Texts the collation
    // finds equal are ordered by their bytes, so that only equal texts compare equal.
    int Compare(QByteArrayView a, QByteArrayView b) const noexcept;

    // Appends the collation key of a text to `keys`: the keys of two texts, compared as
    // bytes (a key that begins another sorts first), order them as Compare does, but for
    // the order by bytes of texts the collation finds equal. Sorting many texts, making
    // each key once is much cheaper than comparing the texts again and again.
    void AppendSortKey(QByteArrayView text, std::vector<std::uint8_t>& keys) const;

    // Whether the collator has been opened (by a comparison).
    bool IsOpen() const noexcept { return opened_; }

  private:
    UCollator* Collator() const noexcept;

    mutable UCollator* collator_ = nullptr;
    mutable std::vector<char16_t> utf16_;  // the text being keyed, as UTF-16
    mutable bool opened_ = false;
};

}  // namespace tarnbeck::userlist
