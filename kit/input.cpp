// STUB: replaced by the kit-core work.
#include "kit/kit_internal.h"
#include "kit/kit_testing.h"
static std::uint32_t g_keys = 0;
int KitInputStart() { return 0; }
void KitInputEnd() {}
void KitTestHoldKeys(std::uint32_t keys) { g_keys = keys; }
int KitReadPad(int) {
    int bits = 0;
    if (g_keys & (kKeyDown | kKeyPad2)) bits |= 0x01;
    if (g_keys & (kKeyLeft | kKeyPad4)) bits |= 0x02;
    if (g_keys & (kKeyRight | kKeyPad6)) bits |= 0x04;
    if (g_keys & (kKeyUp | kKeyPad8)) bits |= 0x08;
    if (g_keys & kKeyZ) bits |= 0x10;
    if (g_keys & kKeyX) bits |= 0x20;
    return bits;
}
int KitTestAttachPad() { return -1; }
void KitTestSetPadAxis(int, int) {}
void KitTestSetPadButton(int, int) {}
void KitTestDetachPad() {}
