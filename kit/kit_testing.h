// The kit's test seam: a clock the test sets, keys the test holds down, a
// virtual joypad and a window the test closes. Only tests and benchmarks
// include this; the headless mode itself is in kit.h.
#pragma once

#include <cstdint>

#include "kit/kit.h"

// Headless window: closes it as a user would, so the next KitPumpMessages
// returns -1 and a main loop ends the way it does on a real close.
void KitTestCloseWindow();

// Headless clock: KitClockMs returns the value set here, then adds the step
// (0 unless set) so that a loop that reads the clock sees time pass.
// KitSleepMs adds its argument. The value is kept to the low 31 bits.
void KitTestSetClock(int ms);
void KitTestSetClockStep(int msPerRead);

// Headless keyboard: the keys held down, as a set of the bits below.
enum KitTestKey : std::uint32_t {
    kKeyDown = 1u << 0,
    kKeyLeft = 1u << 1,
    kKeyRight = 1u << 2,
    kKeyUp = 1u << 3,
    kKeyPad2 = 1u << 4,
    kKeyPad4 = 1u << 5,
    kKeyPad6 = 1u << 6,
    kKeyPad8 = 1u << 7,
    kKeyZ = 1u << 8,
    kKeyX = 1u << 9,
    kKeySpace = 1u << 10,  // a key the bench does not use
};
void KitTestHoldKeys(std::uint32_t keys);

// Virtual joypad: attaches one with two axes and two buttons as the first
// joypad. Axis values are SDL's raw -32768..32767. Returns 0 on success.
int KitTestAttachPad();
void KitTestSetPadAxis(int axis, int value);
void KitTestSetPadButton(int button, int down);
void KitTestDetachPad();

// How many times the default face has been built since the program started;
// a test reads the difference to see that unchanged settings cost no rebuild.
int KitTestFontBuilds();
