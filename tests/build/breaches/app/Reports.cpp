// Breaks the rules through a database header that reaches the file engine.
#include "db/Middle.h"
