#pragma once

#include <QString>
#include <memory>

#include "db/Database.h"

namespace tarnbeck::db {

// The site's shared database file in the Common folder, and its key.
inline const QString SiteDatabaseFile = QStringLiteral("sQWDK.mdb");
inline const QString SiteDatabaseConnect = QStringLiteral(";pwd=qhtwKLD");

// Opens the database that the account key's value "Database" names: when it is blank
// (missing, empty or only spaces), the encrypted file in the Common folder, whose name is
// appended as it stands (a Common folder ending in a separator gives a doubled one);
// otherwise the PostgreSQL server of that connection string.
std::unique_ptr<Database> OpenSiteDatabase(const QString& databaseSetting,
                                           const QString& commonPath);

}  // namespace tarnbeck::db
