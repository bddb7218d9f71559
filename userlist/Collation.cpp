#include "userlist/Collation.h"

#include <unicode/ucol.h>

namespace tarnbeck::userlist {

Collation::Collation() {
    UErrorCode status = U_ZERO_ERROR;
    collator_ = ucol_open("th", &status);
    if (U_FAILURE(status)) {
        // Without the Thai tailoring the root collation still skips Thai leading vowels.
        status = U_ZERO_ERROR;
        collator_ = ucol_open("", &status);
    }
}

Collation::~Collation() {
    if (collator_ != nullptr) {
        ucol_close(collator_);
    }
}

int Collation::Compare(QByteArrayView a, QByteArrayView b) const noexcept {
    if (collator_ != nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result =
            ucol_strcollUTF8(collator_, a.data(), static_cast<int32_t>(a.size()), b.data(),
                             static_cast<int32_t>(b.size()), &status);
        if (U_SUCCESS(status) && result != UCOL_EQUAL) {
            return result == UCOL_LESS ? -1 : 1;
        }
    }
    const int bytes = a.compare(b);
    return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

}  // namespace tarnbeck::userlist
