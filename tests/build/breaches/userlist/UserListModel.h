#pragma once
#include "userlist/UserRows.h"
