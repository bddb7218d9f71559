#pragma once
// Allowed: the database layer's own header.
#include "db/Database.h"
