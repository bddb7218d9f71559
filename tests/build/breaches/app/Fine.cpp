// Keeps every rule.
#include <QString>

#include "db/Database.h"
#include "userlist/TextHash.h"
#include "userlist/UserListColumns.h"
#include "userlist/UserListModel.h"
