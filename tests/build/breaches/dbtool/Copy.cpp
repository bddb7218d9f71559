// The tool uses the server engine's classes, whose header here names libpq's: refused.
#include "db/postgres/PgConnection.h"
