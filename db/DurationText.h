#pragma once

#include <string>

namespace tarnbeck::db {

// A wait in words for error messages: "5 seconds", "1 second", "0.3 seconds".
inline std::string DurationText(int milliseconds) {
    std::string number = std::to_string(milliseconds / 1000);
    if (const int rest = milliseconds % 1000; rest != 0) {
        std::string fraction = std::to_string(1000 + rest).substr(1);  // three digits
        while (fraction.back() == '0') {
            fraction.pop_back();
        }
        number += "." + fraction;
    }
    return number + (milliseconds == 1000 ? " second" : " seconds");
}

}  // namespace tarnbeck::db
