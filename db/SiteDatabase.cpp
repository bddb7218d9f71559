/*
 * Chooses the site's database: the encrypted file in the Common folder when the setting is blank,
 * otherwise the server named by the connection string.
 */
#include "db/SiteDatabase.h"

#include <QDir>

namespace tarnbeck::db {

std::unique_ptr<Database> OpenSiteDatabase(const QString& databaseSetting,
                                           const QString& commonPath) {
    if (databaseSetting.trimmed().isEmpty()) {
        return Database::OpenDatabase(commonPath + QDir::separator() + SiteDatabaseFile,
                                      SiteDatabaseConnect);
    }
    return Database::OpenServer(databaseSetting);
}

}  // namespace tarnbeck::db
