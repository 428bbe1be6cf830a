// Paths handed over by the bench and by plug-ins are written with backslashes
// as separators; the OS here only knows '/'.
#include "kit/kit_internal.h"

void KitNormalisePath(const char* in, char* out, int outSize) {
    if (out == nullptr || outSize <= 0) return;
    int i = 0;
    if (in != nullptr) {
        // Cut rather than overrun: the caller sizes out for the whole path
        // when it needs the whole path.
        for (; in[i] != '\0' && i < outSize - 1; ++i) out[i] = in[i] == '\\' ? '/' : in[i];
    }
    out[i] = '\0';
}
