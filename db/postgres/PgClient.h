#pragma once

// libpq itself, for the engine's sources (and the tests' fixtures) that call it; headers name
// its objects through PgHandles.h.
#include <libpq-fe.h>

#include "db/postgres/PgHandles.h"
