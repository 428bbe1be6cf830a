#include "kit/heap_os.h"

// Windows' heap already gives each block of more than about half a megabyte
// its own virtual allocation, released when the block is freed.
void KitOsKeepLargeBuffersOutOfTheHeap() {}
