#include "lab/session/sealed_boss.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <xxhash.h>

#include "lab/engine/boss_file.h"

bool MakeBossFileCopy(const std::string& path, BossFileCopy* copy, std::string* error) {
    *copy = BossFileCopy{};
    std::vector<char> bytes;
    if (!ReadCompleteBossFile(path, &bytes, error)) return false;
    const int fd = memfd_create(kBossCopyName, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        *error = std::string("cannot make a copy of the boss in memory (") + std::strerror(errno) + ")";
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done != bytes.size() ||
        fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        *error = std::string("cannot make a copy of the boss in memory (") + std::strerror(errno) + ")";
        close(fd);
        return false;
    }
    const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
    copy->fd = fd;
    copy->path = path;
    copy->digest = BossDigest{hash.high64, hash.low64};
    copy->size = bytes.size();
    return true;
}

void ReleaseBossFileCopy(BossFileCopy* copy) {
    if (copy->fd >= 0) close(copy->fd);
    *copy = BossFileCopy{};
}

bool DuplicateBossFileCopy(const BossFileCopy& copy, BossFileCopy* duplicate, std::string* error) {
    *duplicate = copy;
    duplicate->fd = copy.fd >= 0 ? fcntl(copy.fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (copy.fd >= 0 && duplicate->fd < 0) {
        *error = std::string("cannot keep the boss's bytes for the copy (") + std::strerror(errno) + ")";
        *duplicate = BossFileCopy{};
        return false;
    }
    return true;
}
