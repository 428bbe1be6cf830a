// The first joypad, as the input query reads it. Internal to kit/.
#pragma once

// The pad bits of the first joypad SDL lists (stick and buttons 0 and 1), or
// 0 when none is attached. Reads the device's current state.
int KitJoypadBits();

// Closes the joypad the kit holds open, and the test's virtual pad.
void KitJoypadRelease();
