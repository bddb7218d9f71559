// Breaks the window's rules: an engine's header, and a users-list header that is not its
// interface.
#include "app/Window.h"
#include "db/Database.h"
#include "db/postgres/PgConnection.h"
#include "userlist/UserListModel.h"
#include "userlist/UserRows.h"
