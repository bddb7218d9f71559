#include "userlist/Collation.h"

#include <unicode/ucol.h>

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
