/*
 * Turns a failed open, read or write of the database file into a sentence for the operator.
 * DescribeFileFailure first checks the path itself: not named, a pipe or device, or a folder. It
 * then picks the text by SQLite result code. For a failed open it asks the file system through
 * DescribeCantOpen, and for a file that is no database it looks for an Access header. Paths are
 * shown made absolute against the current folder.
 */
#include "db/sqlcipher/FileFailure.h"

#include <fcntl.h>
#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

#include "db/DurationText.h"

namespace tarnbeck::db {

namespace {

// QFile::encodeName gives the path as the bytes that the POSIX calls below take.
std::string Native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The path as the operator should see it: whole, and as it was opened (a doubled
// separator stays, so the box shows what was really tried).
QString FullPath(const QString& path) {
    // An empty or absolute path is shown as given; a relative one gets the current folder in
    // front, so data/site.db run from /home/op shows as /home/op/data/site.db.
    if (path.isEmpty() || QDir::isAbsolutePath(path)) {
        return path;
    }
    return QDir::currentPath() + QLatin1Char('/') + path;
}

QString FolderOf(const QString& path) {
    // With no slash the file lies in the current folder. A slash at index 0 is the root, so
    // /site.db gives "/" rather than an empty string.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        return QDir::currentPath();
    }
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// An Access database of the old Windows system: "Standard Jet DB" or "Standard ACE DB"
// at byte 4 of the file.
bool IsJetFile(const std::string& native) {
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char header[19] = {};
    const ssize_t got = ::pread(fd, header, sizeof header, 0);
    ::close(fd);
    // The 19 bytes are the 4 before the signature plus its 15. A file shorter than that, or a
    // failed read, counts as no Access file.
    if (got != static_cast<ssize_t>(sizeof header)) {
        return false;
    }
    return std::memcmp(header + 4, "Standard Jet DB", 15) == 0 ||
           std::memcmp(header + 4, "Standard ACE DB", 15) == 0;
}

// Why an existing-or-not file could not be opened, told from the file system.
QString DescribeCantOpen(const QString& path, const QString& shown, const std::string& message) {
    const std::string native = Native(path);
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0) {
        // errno is saved at once, before later calls can change it.
        const int error = errno;
        if (error == EACCES) {
            return QStringLiteral("No permission to open the database file %1.").arg(shown);
        }
        if (error == ELOOP) {
            return QStringLiteral(
                       "The database file %1 can't be reached: its links lead round in a "
                       "circle.")
                .arg(shown);
        }
        // Any other stat failure counts as not found. The folder is then checked to tell a missing
        // folder apart from a file that stands where the folder should be.
        const QString folder = FolderOf(shown);
        struct stat folderStat {};
        if (::stat(Native(folder).c_str(), &folderStat) != 0) {
            return QStringLiteral(
                       "The database file %1 was not found: the folder %2 does not "
                       "exist.")
                .arg(shown, folder);
        }
        if (!S_ISDIR(folderStat.st_mode)) {
            return QStringLiteral(
                       "The database file %1 was not found: %2 is a file, not a "
                       "folder.")
                .arg(shown, folder);
        }
        return QStringLiteral("The database file %1 was not found.").arg(shown);
    }
    // The file exists. The checks follow in order: a folder in its place, a refused read, then a
    // folder that can't be written.
    if (S_ISDIR(st.st_mode)) {
        return QStringLiteral("%1 is a folder, not a database file.").arg(shown);
    }
    // A trial read-only open finds a refused permission; any other open error falls through to the
    // later checks.
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES) {
            return QStringLiteral("No permission to open the database file %1.").arg(shown);
        }
    } else {
        ::close(fd);
    }
    // The engine writes a journal beside the file, so changing it needs a writable folder.
    if (::access(Native(FolderOf(path)).c_str(), W_OK) != 0 && errno == EACCES) {
        return QStringLiteral(
                   "No permission to write in the folder %1, where the database file %2 keeps "
                   "its journal.")
            .arg(FolderOf(shown), shown);
    }
    // With no cause found, the engine's own message follows in parentheses.
    return QStringLiteral("The database file %1 could not be opened (%2).")
        .arg(shown, QString::fromStdString(message));
}

}  // namespace

std::string DescribeMovedFile(const QString& path) {
    return QStringLiteral(
               "The database file %1 was removed or replaced by another program after this "
               "program opened it, so nothing was written to it. Start the program again to "
               "open the file that is there now.")
        .arg(FullPath(path))
        .toStdString();
}

bool IsPipeOrDevice(const QString& path) {
    struct stat st {};
    // True only for something that exists and is neither a regular file nor a folder, such as a
    // FIFO, socket or device node; a missing path gives false.
    return ::stat(Native(path).c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool HasNoWriteBits(const QString& path) {
    struct stat st {};
    // True when the file exists and none of the owner, group or other write bits is set; a missing
    // file gives false.
    return ::stat(Native(path).c_str(), &st) == 0 &&
           (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::string DescribeFileFailure(int code, const std::string& engineMessage, const QString& path,
                                int busyTimeoutMs) {
    const QString shown = FullPath(path);
    QString text;
    // An empty path is answered before any stat call is made.
    if (path.isEmpty()) {
        return "No database file was named.";
    }
    // A pipe or device in the file's place reads as an I/O error or as an empty database,
    // whatever the engine then says.
    if (IsPipeOrDevice(path)) {
        return QStringLiteral(
                   "%1 is not a plain file but a pipe or a device, so it can't be the database "
                   "file.")
            .arg(shown)
            .toStdString();
    }
    // A folder in its place reads as an I/O error.
    if (struct stat st{}; ::stat(Native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return QStringLiteral("%1 is a folder, not a database file.").arg(shown).toStdString();
    }
    // The result code is used only now, after the checks on the path above.
    switch (code) {
        case SQLITE_CANTOPEN:
            text = DescribeCantOpen(path, shown, engineMessage);
            break;
        case SQLITE_NOTADB:
            // SQLITE_NOTADB also comes from a wrong password, so the text names both causes unless
            // the header shows an Access file.
            text = IsJetFile(Native(path))
                       ? QStringLiteral(
                             "The file %1 is an Access (Jet) database of the old "
                             "Windows system, which this program cannot open.")
                             .arg(shown)
                       : QStringLiteral(
                             "The file %1 is not a database of this program, or its "
                             "password is wrong.")
                             .arg(shown);
            break;
        // BUSY and LOCKED share one text, which reports busyTimeoutMs as the time waited, written
        // by DurationText.
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            text = QStringLiteral(
                       "The database file %1 is locked by another program; gave up "
                       "after waiting %2.")
                       .arg(shown, QString::fromStdString(DurationText(busyTimeoutMs)));
            break;
        case SQLITE_READONLY:
            text =
                QStringLiteral("The database file %1 is read-only, so nothing was written to it.")
                    .arg(shown);
            break;
        case SQLITE_IOERR:
            text = QStringLiteral("The database file %1 could not be read or written (%2).")
                       .arg(shown, QString::fromStdString(engineMessage));
            break;
        case SQLITE_CORRUPT:
            text = QStringLiteral("The database file %1 is damaged (%2).")
                       .arg(shown, QString::fromStdString(engineMessage));
            break;
        case SQLITE_FULL:
            text = QStringLiteral("The disk that holds the database file %1 is full.").arg(shown);
            break;
        // Any other code gives the engine's message, followed by ", in the database file" and the
        // full path.
        default:
            text = QString::fromStdString(engineMessage) +
                   QStringLiteral(", in the database file ") + shown;
            break;
    }
    return text.toStdString();
}

}  // namespace tarnbeck::db
