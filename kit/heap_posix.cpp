#include <malloc.h>

#include "kit/heap_os.h"

// The C library by default raises its mmap threshold to the size of the
// first large buffer freed and serves the next ones from its heap, which
// keeps them resident after they are freed. A fixed threshold gives every
// large buffer its own mapping, returned to the system when freed. Only
// loading (before any frame) allocates blocks this large.
void KitOsKeepLargeBuffersOutOfTheHeap() {
    static const bool set = mallopt(M_MMAP_THRESHOLD, 1 << 20) != 0;
    (void)set;
}
