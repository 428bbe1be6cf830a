#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "kit/file_replace.h"

namespace {

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            return false;
        } else if (n == 0) {
            return false;
        }
    }
    return true;
}

mode_t NewFileMode() {
    // umask can only be read by setting it; the program has one thread.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool KitFindReplaceTarget(const char* path, KitReplaceTarget* target) {
    *target = KitReplaceTarget{};
    target->path = path;
    struct stat st;
    if (lstat(path, &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            char* resolved = realpath(path, nullptr);
            if (!resolved) return false;  // a dangling or looping link
            target->path = resolved;
            free(resolved);
            if (stat(target->path.c_str(), &st) != 0) return false;
        }
        if (!S_ISREG(st.st_mode)) return false;
        // access() tells a non-root caller; root passes it for any file, so
        // a file with no write bit at all is taken as read-only too.
        if (access(target->path.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0) return false;
        target->exists = true;
        target->mode = st.st_mode & 07777;
        target->owner = st.st_uid;
        target->group = st.st_gid;
    } else if (errno != ENOENT) {
        return false;
    }
    return target->path.back() != '/';
}

// Writes to a temporary file beside the target and renames it over the target.
bool KitReplaceFile(const KitReplaceTarget& target, const std::string& contents) {
    const std::string& path = target.path;
    size_t slash = path.rfind('/');
    std::string folder = (slash == std::string::npos) ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string base = (slash == std::string::npos) ? path : path.substr(slash + 1);
    std::string temp = (folder == "/" ? "" : folder) + "/." + base + ".XXXXXX";

    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    if (target.exists) {
        // As root the new file would otherwise change owner; others cannot
        // chown, and then the file simply becomes theirs as rename dictates.
        if (target.owner != geteuid() || target.group != getegid()) {
            (void)fchown(fd, target.owner, target.group);
        }
        ok = fchmod(fd, target.mode) == 0;
    } else {
        ok = fchmod(fd, NewFileMode()) == 0;
    }
    ok = ok && WriteAll(fd, contents) && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    ok = ok && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable; the new file is in place either way.
    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        (void)fsync(dirFd);
        close(dirFd);
    }
    return true;
}
