#pragma once

#include <QString>
#include <string>

namespace tarnbeck::db {

// A failure of the database file in words an operator can act on, always naming the file
// by its full path: not found (and whether its folder exists), no permission, a folder,
// an Access (Jet) file of the old Windows system, not a database or a wrong password,
// locked by another program (with the wait spent), read-only. Other failures keep the
// engine's message and add the path. `code` is the engine's primary result code; the file
// is looked at as it is now to tell the causes apart.
std::string DescribeFileFailure(int code, const std::string& engineMessage, const QString& path,
                                int busyTimeoutMs);

// The file opened at `path` was removed, or another file put in its place, since it was
// opened, so nothing was written to it.
std::string DescribeMovedFile(const QString& path);

// True when something other than a plain file or a folder is at `path` (links followed):
// a named pipe, a socket or a device.
bool IsPipeOrDevice(const QString& path);

// True when the file exists and has no write bit at all: the program treats it as
// read-only for everyone, root included, as it does the password file.
bool HasNoWriteBits(const QString& path);

}  // namespace tarnbeck::db
