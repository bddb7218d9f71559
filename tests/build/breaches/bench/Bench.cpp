// Benchmarks too: exempt.
#include <sqlcipher/sqlite3.h>
