#pragma once

#include "platform/RuntimeError.h"

// The numbers of database failures, as Database.h lists them. They are the file engine's
// own result codes; the server's failures and the site tool's are numbered the same for
// the same causes, so a box or a script need not know which engine failed.
namespace tarnbeck::db::dberr {
inline constexpr int StatementFailed = 1;
inline constexpr int Locked = 5;
inline constexpr int ReadOnly = 8;
inline constexpr int TookTooLong = 9;
inline constexpr int ConnectionFailed = 10;
inline constexpr int CantReach = 14;
inline constexpr int RefusedUser = 23;
inline constexpr int NotADatabase = 26;
// The server engine's module: not found, or found but not loadable (the runtime's numbers
// for a library that is missing or cannot be loaded).
inline constexpr int EngineBroken = 48;
inline constexpr int EngineMissing = 53;
}  // namespace tarnbeck::db::dberr

namespace tarnbeck::db {

// A change (or a commit) was sent and then the connection broke or the server stopped
// answering: it may or may not have been stored. Thrown as its own type so that a caller can
// keep what goes with the change in step with it.
class OutcomeUnknown : public RuntimeError {
  public:
    using RuntimeError::RuntimeError;
};

}  // namespace tarnbeck::db
