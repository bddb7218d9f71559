// Breaks the rule of the server engine's C header.
#include <libpq-fe.h>

#include "userlist/UserListModel.h"
