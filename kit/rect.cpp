// STUB: replaced by the kit-text work.
#include "kit/kit_internal.h"
int KitDrawRect(int, int, int, int, KitColour, int) { return 0; }
