#include <cerrno>
#include <ctime>

#include "kit/clock_os.h"

std::uint64_t KitOsClockMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

void KitOsSleepMs(int ms) {
    timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // A signal cuts the sleep short; finish the rest of it.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
