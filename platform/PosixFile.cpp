#include "platform/PosixFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tarnbeck::posix {

Fd::~Fd() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool Fd::close() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return false;
        }
        if (written == 0) {  // no progress and no reason given: don't spin
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FollowLink(const std::string& path) {
    // As many links as the kernel follows in one path before it gives up with ELOOP.
    constexpr int kMaxLinks = 40;
    std::string current = path;
    for (int followed = 0; followed <= kMaxLinks; ++followed) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return current;
        }
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0) {
            return current;  // gone meanwhile: whoever writes it finds out
        }
        if (static_cast<std::size_t>(n) == target.size()) {
            continue;  // the link grew meanwhile: read it again
        }
        target.resize(static_cast<std::size_t>(n));
        current = target.starts_with('/') ? target : FolderOf(current) + "/" + target;
    }
    errno = ELOOP;
    return {};
}

bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void SyncFolder(const std::string& folder) {
    const Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
        ::fsync(dir.get());
    }
}

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens "<target>.tmp" under its own lock. The file found there may be a leftover of a
// writer that died (taken over: emptied and reused) or the file of a writer at work (waited
// for). Once the lock is held, the name must still lead to the locked file: a writer that
// finished has renamed it over the target meanwhile, and then the open starts again.
int OpenLockedTemp(const std::string& temp) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == ELOOP)) {
            // A leftover this user may not open (another user's, or a link put there): the
            // folder is writable, so it goes.
            if (::unlink(temp.c_str()) != 0) {
                return -1;
            }
            continue;
        }
        if (fd < 0) {
            return -1;
        }
        Fd owned(fd);
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                return -1;
            }
        }
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) != 0) {
            return -1;
        }
        if (::lstat(temp.c_str(), &named) != 0 || !SameFile(opened, named) ||
            !S_ISREG(opened.st_mode)) {
            continue;  // renamed away by the writer we waited for: start again
        }
        // Nobody else can read what comes next: the permission bits are set once it is full.
        if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, 0) != 0) {
            return -1;
        }
        return owned.release();
    }
    errno = EBUSY;
    return -1;
}

// Creates the temporary file (mode 0600 until it is complete) and sets `temp` to its name.
int CreateTemp(const std::string& target, TempName kind, std::string& temp) {
    switch (kind) {
        case TempName::Unique:
            temp = target + ".XXXXXX";
            return ::mkstemp(temp.data());
        case TempName::Locked:
            temp = target + ".tmp";
            return OpenLockedTemp(temp);
        case TempName::Fixed:
            break;
    }
    temp = target + ".tmp";
    ::unlink(temp.c_str());
    return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// Fills the open temporary file; 0 or the errno of the step that failed. The mode is set
// after the write, which would clear set-id bits again.
int Fill(int fd, std::string_view bytes, const Replacement& how) {
    if (how.owner) {
        // Before the mode, since a change of owner clears set-id bits too. Only the
        // superuser may give a file away; others may still keep its group.
        if (::fchown(fd, how.owner->uid, how.owner->gid) != 0) {
            (void)::fchown(fd, static_cast<uid_t>(-1), how.owner->gid);
        }
    }
    if (!WriteAll(fd, bytes) || ::fchmod(fd, how.mode) != 0 || ::fsync(fd) != 0) {
        return errno;
    }
    return 0;
}

}  // namespace

int ReplaceFile(const std::string& target, std::string_view bytes, const Replacement& how) {
    std::string temp;
    Fd fd(CreateTemp(target, how.temp, temp));
    if (fd.get() < 0) {
        return errno;
    }
    int failure = Fill(fd.get(), bytes, how);
    // A locked temporary is renamed while its lock is held, so that no writer waiting for
    // it can take it over half-way; the others are closed first, to catch a deferred error.
    if (how.temp != TempName::Locked && !fd.close() && failure == 0) {
        failure = errno;
    }
    if (failure == 0 && ::rename(temp.c_str(), target.c_str()) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        ::unlink(temp.c_str());
        return failure;
    }
    SyncFolder(FolderOf(target));
    return 0;
}

}  // namespace tarnbeck::posix
