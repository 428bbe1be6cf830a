// Counts every heap allocation of the process: malloc and its kin are
// replaced in the test program (glibc only, and not under AddressSanitizer,
// which replaces them itself). operator new reaches malloc, so it is
// counted too.
#pragma once

long HeapAllocations();
