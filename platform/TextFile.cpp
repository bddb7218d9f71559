#include "platform/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <string>
#include <string_view>

#include "platform/PosixFile.h"
#include "platform/RuntimeError.h"

namespace tarnbeck {

namespace {

constexpr int DiskFull = 61;

[[noreturn]] void Raise(int number) {
    if (number == DiskFull) {
        throw RuntimeError(DiskFull, "Disk full");
    }
    throw RuntimeError(number);
}

// Runtime error numbers for a failed open of a file or of its folder.
int ErrorForFile(int error) {
    switch (error) {
        case ENOENT:
            return err::FileNotFound;
        case ENOTDIR:
            return err::PathNotFound;
        case EACCES:
        case EPERM:
            return err::PermissionDenied;
        default:
            return err::PathFileAccess;
    }
}

int ErrorForFolder(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return err::PathNotFound;
        case ENOSPC:
        case EDQUOT:
            return DiskFull;
        default:  // EACCES, EPERM, EROFS and the rest: the folder can't take a new file
            return err::PathFileAccess;
    }
}

// A folder that is missing gives "Path not found" rather than "File not found".
bool FolderExists(const std::string& file) {
    struct stat st {};
    return ::stat(posix::FolderOf(file).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string NativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Whether the calling user may write to `path` by its mode bits. The superuser passes
// the kernel's check whatever the bits, so a file or folder that has no write bit at all
// counts as read-only for everyone, as an operator who marked it so would expect.
bool Writable(const std::string& path, const struct stat& st) {
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return false;
    }
    return ::access(path.c_str(), W_OK) == 0;
}

}  // namespace

std::vector<QByteArray> ReadTextLines(const QString& path, int count) {
    const std::string native = NativePath(path);
    // Without O_NONBLOCK a named pipe in the file's place would hold the open until some
    // program writes into it; it has no effect on a plain file.
    posix::Fd fd(::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        const int error = errno;
        if (error == ENOENT && !FolderExists(native)) {
            throw RuntimeError(err::PathNotFound);
        }
        Raise(ErrorForFile(error));
    }
    // Only a plain file has an end: a folder, pipe or device (one that never ends, like
    // /dev/zero, included) is not a text file.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        throw RuntimeError(err::PathFileAccess);
    }

    std::vector<QByteArray> lines;
    if (count <= 0) {
        return lines;
    }
    lines.reserve(static_cast<std::size_t>(count));
    QByteArray line;
    bool inLine = false;  // something (text or a lone CR) began a line not yet ended
    bool afterCr = false;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw RuntimeError(err::PathFileAccess);
        }
        if (got == 0) {
            break;
        }
        for (ssize_t k = 0; k < got; ++k) {
            const char c = buffer[k];
            if (afterCr) {
                afterCr = false;
                if (c == '\n') {
                    continue;  // the LF of a CR LF pair
                }
            }
            if (c == '\r' || c == '\n') {
                lines.push_back(line);
                line.clear();
                inLine = false;
                afterCr = c == '\r';
                if (static_cast<int>(lines.size()) == count) {
                    return lines;
                }
            } else {
                line.append(c);
                inLine = true;
            }
        }
    }
    if (inLine) {  // a last line without its line end
        lines.push_back(line);
    }
    if (static_cast<int>(lines.size()) < count) {
        throw RuntimeError(err::InputPastEnd);
    }
    return lines;
}

void ReplaceTextFile(const QString& path, const std::vector<QByteArray>& lines) {
    // A line break inside a line would make the file read back as other lines than these.
    for (const QByteArray& line : lines) {
        if (line.contains('\r') || line.contains('\n')) {
            throw RuntimeError(err::InvalidArgument, "A line of the file holds a line break");
        }
    }
    // A link is followed, so that the file it points at is replaced and the link stays.
    const std::string target = posix::FollowLink(NativePath(path));
    if (target.empty()) {
        Raise(ErrorForFile(errno));  // links in a loop
    }
    const std::string folder = posix::FolderOf(target);

    struct stat folderStat {};
    if (::stat(folder.c_str(), &folderStat) != 0) {
        Raise(ErrorForFolder(errno));
    }
    if (!S_ISDIR(folderStat.st_mode)) {
        throw RuntimeError(err::PathNotFound);
    }

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) {
        Raise(ErrorForFile(errno));
    }
    if (exists) {
        if (S_ISDIR(old.st_mode)) {
            throw RuntimeError(err::PathFileAccess);
        }
        if (!Writable(target, old)) {
            throw RuntimeError(err::PermissionDenied);
        }
    }
    if (!Writable(folder, folderStat)) {
        throw RuntimeError(err::PathFileAccess);
    }

    QByteArray content;
    for (const QByteArray& line : lines) {
        content.append(line);
        content.append("\r\n", 2);
    }

    posix::Replacement how;
    how.temp = posix::TempName::Locked;
    if (exists) {
        how.mode = old.st_mode & 07777;
        how.owner = posix::Owner{old.st_uid, old.st_gid};
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        how.mode = 0666 & ~mask;
    }
    const std::string_view bytes(content.constData(), static_cast<std::size_t>(content.size()));
    if (const int error = posix::ReplaceFile(target, bytes, how); error != 0) {
        Raise(ErrorForFolder(error));
    }
}

}  // namespace tarnbeck
