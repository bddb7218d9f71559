#pragma once

#include <QByteArrayView>

struct UCollator;

namespace tarnbeck::userlist {

// The order of names a Thai reader expects: the Thai locale's collation (Thai words in
// dictionary order, leading vowels skipped, then Latin letters alphabetically). The
// program's data is Thai whatever the machine's locale, as its code page is. Texts are
// compared as UTF-8, without converting them.
class Collation {
  public:
    Collation();
    ~Collation();
    Collation(const Collation&) = delete;
    Collation& operator=(const Collation&) = delete;

    // Negative, zero or positive as a sorts before, with or after b. Texts the collation
    // finds equal are ordered by their bytes, so that only equal texts compare equal.
    int Compare(QByteArrayView a, QByteArrayView b) const noexcept;

  private:
    UCollator* collator_ = nullptr;
};

}  // namespace tarnbeck::userlist
