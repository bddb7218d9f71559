#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

// Low-level file work shared by the registry's file store and the text files: an owned
// descriptor, complete writes, and the atomic replacement of a whole file. Standard
// library and POSIX only, so that the registry store keeps building without Qt.
namespace tarnbeck::posix {

// Owns one open file descriptor and closes it when it goes out of scope.
class Fd {
  public:
    explicit Fd(int fd = -1) noexcept : fd_(fd) {}
    ~Fd();
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const noexcept { return fd_; }
    // Gives up ownership: the caller closes the descriptor.
    int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now and reports whether the close worked (errno tells why not): a write error
    // that the file system defers shows only here.
    bool close() noexcept;

  private:
    int fd_;
};

// Writes all of `bytes`, going on after short writes and interrupted calls. False, with
// errno set, when a write fails.
bool WriteAll(int fd, std::string_view bytes);

// The folder part of a path: "." for a bare name, "/" for a file in the root.
std::string FolderOf(const std::string& path);

// For a symbolic link, the path it finally leads to, link after link (a relative target is
// taken from its link's folder), whether or not anything is there yet: a writer writes that
// file, so the link stays a link even while it dangles. `path` itself when it is no link;
// empty, with errno ELOOP, when the links go round in a loop or too deep.
std::string FollowLink(const std::string& path);

// Whether `path` itself is a symbolic link.
bool IsLink(const std::string& path);

// Flushes a folder's entries to disk, so that a rename in it survives a crash. Best effort:
// by the time this runs the new file is in place whatever happens here.
void SyncFolder(const std::string& folder);

// How the temporary file beside the target is named.
enum class TempName {
    // "<target>.XXXXXX", unique (mkstemp): for writers that may run side by side.
    Unique,
    // "<target>.tmp": only for a writer that holds a lock shutting out every other writer.
    // A leftover from a writer that died is removed first, so none stays behind for good.
    Fixed,
    // "<target>.tmp", locked (flock) by the writer that fills it, for writers that hold no
    // lock of their own: a second writer waits, and a leftover from a writer that died is
    // taken over and reused. So at most one temporary file ever exists beside the target,
    // and the next write removes it.
    Locked,
};

struct Owner {
    uid_t uid;
    gid_t gid;
};

struct Replacement {
    mode_t mode = 0600;  // permission bits of the new file, set-id bits included
    TempName temp = TempName::Unique;
    // Owner to give the new file where allowed (the group at least, when the user may not
    // give the file away); none keeps the writer's own.
    std::optional<Owner> owner;
};

// Replaces the file `target` with `bytes` atomically: a temporary file in the same folder
// is written, given its mode, flushed to disk and renamed over `target`, whose folder is
// then flushed too. A reader sees the old file or the new one, never a part. Returns 0, or
// the errno of the first step that failed; then `target` is as it was and the temporary
// file is gone.
int ReplaceFile(const std::string& target, std::string_view bytes, const Replacement& how);

}  // namespace tarnbeck::posix
