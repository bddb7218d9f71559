#pragma once

#include <QString>

namespace tarnbeck::bench {

inline const QString DatabaseKey = QStringLiteral("qhtwKLD");
inline const QString DatabaseConnect = QStringLiteral(";pwd=qhtwKLD");
inline const char* const UsersQuery = "SELECT * FROM Rpt WHERE [Rpt].Status=1 ORDER BY [Rpt].Logon";

// What the users table holds: `inactive` records of users who have logged off (written
// first, the history), then `active` users with Status 1 (unique names, log-on times in
// shuffled order so that the query has to sort, a few hundred computers), and whether the
// file has the index on Rpt(Status, Logon). A site's own file has no index.
struct UsersData {
    int active = 0;
    int inactive = 0;
    bool logonIndex = false;
};

// Creates folder/sQWDK.mdb afresh, keyed like the site's file, with one Gate row, three
// companies and the users. Gives the file's path; throws std::runtime_error on failure.
QString MakeUsersDatabase(const QString& folder, const UsersData& data);

// The UTF-8 bytes of Name, Logon and Mac of the logged-on users, per user.
double TextBytesPerUser(const QString& path);

}  // namespace tarnbeck::bench
