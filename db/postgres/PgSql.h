#pragma once

#include <QString>
#include <string>

namespace tarnbeck::db {

// The program's SQL as the database server takes it. The fixed query texts are written for
// the site's file engine, which also accepts names in square brackets ("[Rpt].Status"):
// those become plain names (or double-quoted ones when they are not plain), everything in
// quotes stays as it is, and trailing semicolons go. Plain names fold to lower case on the
// server, as the tables of the schema do.
std::string ServerSqlText(const QString& sql);

// A name for the server: as it stands when it is a plain name (letters, digits and "_",
// not starting with a digit), double-quoted otherwise.
std::string ServerName(const QString& name);

// A name exactly as the server reported it, double-quoted.
std::string QuotedServerName(const QString& name);

}  // namespace tarnbeck::db
