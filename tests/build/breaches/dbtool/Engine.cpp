// The tool may use an engine's own headers that reach no C header: kept.
#include "db/postgres/PgHandles.h"
