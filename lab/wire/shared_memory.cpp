#include "lab/wire/shared_memory.h"

#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

bool CreateSharedMapping(const char* name, std::size_t size, SharedMapping* out) {
    *out = SharedMapping{-1, nullptr, 0};
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) return false;
    // The file is sparse: pages cost memory only once they are written, so
    // room for a million boss shots costs nothing for a boss with fifty.
    if (ftruncate(fd, static_cast<off_t>(size)) != 0 || !OpenSharedMapping(fd, size, out)) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return false;
    }
    return true;
}

bool OpenSharedMapping(int fd, std::size_t size, SharedMapping* out) {
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) return false;
    *out = SharedMapping{fd, memory, size};
    return true;
}

void ReleaseSharedMapping(SharedMapping* mapping) {
    if (mapping->memory != nullptr) munmap(mapping->memory, mapping->size);
    if (mapping->fd >= 0) close(mapping->fd);
    *mapping = SharedMapping{-1, nullptr, 0};
}

int ThreadCount() {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    int count = 0;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(tasks);
    return count;
}

std::int64_t MonotonicNowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}
