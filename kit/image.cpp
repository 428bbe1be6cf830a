// STUB: replaced by the kit-image work.
#include "kit/kit_internal.h"
void KitNormalisePath(const char* in, char* out, int outSize) {
    int i = 0;
    for (; in[i] && i < outSize - 1; ++i) out[i] = in[i] == '\\' ? '/' : in[i];
    out[i] = 0;
}
int KitLoadImage(const char*, int) { return -1; }
int KitDrawImage(int, int, int, int) { return -1; }
int KitImageSize(int, int*, int*) { return -1; }
void KitReleaseImages() {}
