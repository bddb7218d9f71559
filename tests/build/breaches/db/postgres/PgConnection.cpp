#include "db/postgres/PgConnection.h"
