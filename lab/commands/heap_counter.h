// Counts every heap allocation of the process, so the lab's `check` can tell
// whether a plug-in allocates while frames run, and the allocation tests that
// the bench's frames allocate nothing. malloc and its kin are replaced in the
// executable this file is built into (glibc only, and not in a sanitizer
// build, whose runtime replaces them itself).
#pragma once

long HeapAllocations();
