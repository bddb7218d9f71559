#pragma once

#include <QString>

namespace tarnbeck::bench {

inline const QString DatabaseKey = QStringLiteral("qhtwKLD");
inline const QString DatabaseConnect = QStringLiteral(";pwd=qhtwKLD");
inline const char* const UsersQuery = "SELECT * FROM Rpt WHERE [Rpt].Status=1 ORDER BY [Rpt].Logon";

// Creates folder/sQWDK.mdb afresh, keyed like the site's file, with one Gate row, three
// companies, `active` users with Status 1 (unique names, log-on times in shuffled order,
// a few computers) and `inactive` users with Status 0. Gives the file's path; throws
// std::runtime_error on failure.
QString MakeUsersDatabase(const QString& folder, int active, int inactive);

}  // namespace tarnbeck::bench
