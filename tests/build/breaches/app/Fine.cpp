// Keeps every rule.
#include <QString>

#include "db/Database.h"
#include "userlist/UserListColumns.h"
#include "userlist/UserListModel.h"
#include "userlist/TextHash.h"
