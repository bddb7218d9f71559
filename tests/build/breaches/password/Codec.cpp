// Breaks the rule of the file engine's C header.
#include <sqlite3.h>
