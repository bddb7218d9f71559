#pragma once
// A database header that gives away an engine's header (and so its C header).
#include "db/sqlcipher/Inner.h"
