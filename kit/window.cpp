// STUB: replaced by the kit-core work.
#include <cstring>
#include "kit/kit_internal.h"
#include "kit/kit_testing.h"
static std::uint32_t g_frame[kKitScreenWidth * kKitScreenHeight];
static bool g_headless = false;
static bool g_running = false;
std::uint32_t* KitFrame() { return g_frame; }
bool KitHeadless() { return g_headless; }
void KitUseHeadless(int headless) { g_headless = headless != 0; }
const std::uint32_t* KitFramePixels() { return g_frame; }
std::uint32_t KitPixel(int x, int y) { return g_frame[y * kKitScreenWidth + x]; }
void KitSelectWindowMode(int) {}
int KitStart() { g_running = true; KitInputStart(); return 0; }
const char* KitStartError() { return ""; }
void KitEnd() { KitInputEnd(); KitReleaseImages(); KitReleaseFonts(); g_running = false; }
int KitIsRunning() { return g_running; }
void KitSelectBackBuffer() {}
int KitPumpMessages() { return 0; }
void KitClear() { std::memset(g_frame, 0, sizeof g_frame); }
void KitPresent() {}
