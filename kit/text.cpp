// STUB: replaced by the kit-text work.
#include "kit/kit_internal.h"
void KitSetFontSize(int) {}
void KitSetFontThickness(int) {}
int KitDrawText(int, int, KitColour, const char*, ...) { return 0; }
void KitReleaseFonts() {}
