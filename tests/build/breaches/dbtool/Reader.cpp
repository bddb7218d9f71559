// The tool's exemption is for libpq only: the file engine's C header is still refused.
#include <sqlcipher/sqlite3.h>
