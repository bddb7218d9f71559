#pragma once

#include <exception>
#include <functional>
#include <string>

namespace tarnbeck {

// Error numbers of the runtime; every failure the program reports carries one.
namespace err {
inline constexpr int InvalidArgument = 5;
inline constexpr int Overflow = 6;
inline constexpr int OutOfMemory = 7;
inline constexpr int TypeMismatch = 13;
inline constexpr int FileNotFound = 53;
inline constexpr int InputPastEnd = 62;
inline constexpr int PermissionDenied = 70;
inline constexpr int PathFileAccess = 75;
inline constexpr int PathNotFound = 76;
inline constexpr int InvalidUseOfNull = 94;
inline constexpr int ObjectNotSet = 91;
inline constexpr int InvalidPicture = 481;
inline constexpr int KeyNotUnique = 35602;
}  // namespace err

// A runtime failure: a number and a description (UTF-8). Procedures that trap errors
// catch this type; everything else lets it pass to the caller.
class RuntimeError : public std::exception {
  public:
    RuntimeError(int number, std::string description);
    // The standard description of one of the numbers in `err`.
    explicit RuntimeError(int number);

    int number() const noexcept { return number_; }
    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    // "<number>  <description>", the text the error boxes show.
    std::string prompt() const;

    static std::string standardDescription(int number);

    // Any failure as the runtime error the boxes report: a RuntimeError as it is, running
    // out of memory as 7, anything else as 5.
    static RuntimeError From(const std::exception& failure);

  private:
    int number_;
    std::string description_;
};

// Runs one step and swallows a RuntimeError (or any std::exception, reported as 5), so
// that a sequence can go on with its next step. Gives false when the step failed.
bool SkipOnError(const std::function<void()>& step) noexcept;

}  // namespace tarnbeck
