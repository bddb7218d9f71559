#include <sqlcipher/sqlite3.h>

#include "db/sqlcipher/Inner.h"
