// The tool reaches libpq until its copy goes through the engine: exempt for libpq only.
#include "db/postgres/PgConnection.h"
