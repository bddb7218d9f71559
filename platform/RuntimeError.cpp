/*
 * Builds runtime errors from a number and description, supplies standard descriptions and the
 * boxes' prompt text, maps any std::exception to a RuntimeError, and runs a step so its failure
 * doesn't stop the caller.
 */
#include "platform/RuntimeError.h"

#include <new>
#include <utility>

namespace tarnbeck {

RuntimeError::RuntimeError(int number, std::string description)
    : number_(number), description_(std::move(description)) {}

// The description comes from the table below, so a number it lacks gets the generic
// application-defined text.
RuntimeError::RuntimeError(int number) : RuntimeError(number, standardDescription(number)) {}

std::string RuntimeError::prompt() const {
    // Two spaces separate number and text: 53 gives "53  File not found".
    return std::to_string(number_) + "  " + description_;
}

std::string RuntimeError::standardDescription(int number) {
    switch (number) {
        case err::InvalidArgument:
            return "Invalid procedure call or argument";
        case err::Overflow:
            return "Overflow";
        case err::OutOfMemory:
            return "Out of memory";
        case err::TypeMismatch:
            return "Type mismatch";
        case err::FileNotFound:
            return "File not found";
        case err::InputPastEnd:
            return "Input past end of file";
        case err::PermissionDenied:
            return "Permission denied";
        case err::PathFileAccess:
            return "Path/File access error";
        case err::PathNotFound:
            return "Path not found";
        case err::InvalidUseOfNull:
            return "Invalid use of Null";
        case err::ObjectNotSet:
            return "Object variable or With block variable not set";
        case err::InvalidPicture:
            return "Invalid picture";
        case err::KeyNotUnique:
            return "Key is not unique in collection";
        // Any number missing from the cases above, including ones a caller picked itself, lands
        // here.
        default:
            return "Application-defined or object-defined error";
    }
}

RuntimeError RuntimeError::From(const std::exception& failure) {
    // Returned as a copy, keeping its number and any custom description.
    if (const auto* runtime = dynamic_cast<const RuntimeError*>(&failure)) {
        return *runtime;
    }
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) {
        return RuntimeError(err::OutOfMemory);
    }
    // Any other exception type, such as std::invalid_argument, becomes 5 and its own message is
    // dropped.
    return RuntimeError(err::InvalidArgument);
}

bool SkipOnError(const std::function<void()>& step) noexcept {
    try {
        step();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace tarnbeck
