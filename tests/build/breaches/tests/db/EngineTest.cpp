// Tests write the database as the site's other programs do: exempt.
#include <libpq-fe.h>
#include <sqlcipher/sqlite3.h>

#include "db/postgres/PgConnection.h"
