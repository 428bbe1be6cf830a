// Counts every heap allocation of the lab's process, so `check` can tell
// whether a plug-in allocates while frames run. malloc and its kin are
// replaced in the lab's executable (glibc only, and not in a sanitizer build,
// whose runtime replaces them itself).
#pragma once

long LabHeapAllocations();
