// How the C library's heap treats the few large buffers an image load holds
// for a moment; one file per platform beside this.
#pragma once

// Called before every load: makes buffers of a megabyte and more go back to
// the system when freed, so one load's leftovers never stack on the next.
void KitOsKeepLargeBuffersOutOfTheHeap();
