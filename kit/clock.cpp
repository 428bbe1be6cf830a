// STUB: replaced by the kit-core work.
#include "kit/kit_internal.h"
#include "kit/kit_testing.h"
static int g_clock = 0, g_step = 0;
int KitClockMs() { int now = g_clock; g_clock = (g_clock + g_step) & 0x7fffffff; return now; }
void KitSleepMs(int ms) { g_clock = (g_clock + ms) & 0x7fffffff; }
void KitTestSetClock(int ms) { g_clock = ms & 0x7fffffff; }
void KitTestSetClockStep(int step) { g_step = step; }
