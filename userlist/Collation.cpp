#include "userlist/Collation.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>

namespace tarnbeck::userlist {

Collation::Collation() = default;

Collation::~Collation() {
    if (collator_ != nullptr) {
        ucol_close(collator_);
    }
}

UCollator* Collation::Collator() const noexcept {
    if (opened_) {
        return collator_;
    }
    opened_ = true;
    UErrorCode status = U_ZERO_ERROR;
    collator_ = ucol_open("th", &status);
    if (U_FAILURE(status)) {
        // Without the Thai tailoring the root collation still skips Thai leading vowels.
        status = U_ZERO_ERROR;
        collator_ = ucol_open("", &status);
    }
    if (collator_ != nullptr) {
        // Digits as numbers; a collator without it still orders, as text.
        status = U_ZERO_ERROR;
        ucol_setAttribute(collator_, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    }
    return collator_;
}

void Collation::AppendSortKey(QByteArrayView text, std::vector<std::uint8_t>& keys) const {
    UCollator* collator = Collator();
    const auto appendBytes = [&] { keys.insert(keys.end(), text.begin(), text.end()); };
    if (collator == nullptr) {
        appendBytes();  // byte order, as Compare falls back to
        return;
    }
    // UTF-16 for the collator (a UTF-8 text has at most as many UTF-16 units as bytes).
    utf16_.resize(static_cast<std::size_t>(text.size()) + 1);
    UErrorCode status = U_ZERO_ERROR;
    int32_t units = 0;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(utf16_.data()),
                         static_cast<int32_t>(utf16_.size()), &units, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) {
        appendBytes();
        return;
    }
    const auto* source = reinterpret_cast<const UChar*>(utf16_.data());
    const std::size_t start = keys.size();
    // A key is seldom more than four bytes a unit; the collator says when it needs more.
    std::size_t room = static_cast<std::size_t>(units) * 4 + 16;
    for (;;) {
        keys.resize(start + room);
        const int32_t length = ucol_getSortKey(collator, source, units, keys.data() + start,
                                               static_cast<int32_t>(room));
        if (length <= 0) {
            keys.resize(start);
            appendBytes();
            return;
        }
        if (static_cast<std::size_t>(length) <= room) {
            keys.resize(start + static_cast<std::size_t>(length) - 1);  // without its final 0
            return;
        }
        room = static_cast<std::size_t>(length);
    }
}

int Collation::Compare(QByteArrayView a, QByteArrayView b) const noexcept {
    if (UCollator* collator = Collator(); collator != nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result =
            ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                             static_cast<int32_t>(b.size()), &status);
        if (U_SUCCESS(status) && result != UCOL_EQUAL) {
            return result == UCOL_LESS ? -1 : 1;
        }
    }
    const int bytes = a.compare(b);
    return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

}  // namespace tarnbeck::userlist
