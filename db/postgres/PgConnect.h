#pragma once

#include <functional>
#include <optional>
#include <string>

#include "db/postgres/PgFailure.h"
#include "db/postgres/PgHandles.h"
#include "db/postgres/PgHostLookup.h"
#include "db/postgres/PgSettings.h"

namespace tarnbeck::db {

// Asked for a password when the server wants one and none was given (by the string, the
// password file or libpq's environment): gets the user name, gives the password, or
// nothing to give up.
using PasswordPrompt = std::function<std::optional<std::string>(const std::string& user)>;

// Makes a connection to the server the settings name, giving up after the connect timeout
// as libpq would take it (from the string, a service file or the environment; 5 seconds when
// none sets one), the lookup of the host's name included (`resolver`, the system's when
// empty; see LookUpHostNames). `place` becomes where the attempt went. When the server wants
// a password that was not given, `prompt` (when set) is asked, and the attempt made once
// more with its answer, which the settings keep. Throws ConnectFailure, told from what does
// not change with the language of libpq's messages.
PgConn ConnectToServer(PgSettings& settings, ServerPlace& place,
                       const std::function<void()>& progress, const PasswordPrompt& prompt = {},
                       const NameResolver& resolver = {});

inline constexpr int DefaultConnectTimeoutSeconds = 5;

}  // namespace tarnbeck::db
