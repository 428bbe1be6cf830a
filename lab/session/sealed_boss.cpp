#include "lab/session/sealed_boss.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <xxhash.h>

#include "lab/engine/boss_file.h"

bool SealBossFile(const std::string& path, SealedBoss* boss, std::string* error) {
    *boss = SealedBoss{};
    std::vector<char> bytes;
    if (!ReadCompleteBossFile(path, &bytes, error)) return false;
    const int fd = memfd_create(kSealedBossName, MFD_CLOEXEC | MFD_ALLOW_SEALING);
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
    boss->fd = fd;
    boss->path = path;
    boss->digest = BossDigest{hash.high64, hash.low64};
    boss->size = bytes.size();
    return true;
}

void ReleaseSealedBoss(SealedBoss* boss) {
    if (boss->fd >= 0) close(boss->fd);
    *boss = SealedBoss{};
}

bool DuplicateSealedBoss(const SealedBoss& boss, SealedBoss* duplicate, std::string* error) {
    *duplicate = boss;
    duplicate->fd = boss.fd >= 0 ? fcntl(boss.fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (boss.fd >= 0 && duplicate->fd < 0) {
        *error = std::string("cannot keep the boss's bytes for the copy (") + std::strerror(errno) + ")";
        *duplicate = SealedBoss{};
        return false;
    }
    return true;
}
