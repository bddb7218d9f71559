// Nor may the tool reach the file engine's C header.
#include <sqlcipher/sqlite3.h>
