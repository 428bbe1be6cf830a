// The combined keyboard and joypad query. Every call reads the devices as they
// are now; nothing is latched between calls.
#include <SDL.h>

#include "kit/joypad.h"
#include "kit/kit_internal.h"
#include "kit/kit_testing.h"

namespace {

// The pad bits above these six belong to keys and buttons the bench does not
// read, so the query never sets them.
struct KeyBinding {
    SDL_Scancode scancode;
    std::uint32_t testKey;
    int padBit;
};

constexpr KeyBinding kKeyBindings[] = {
    {SDL_SCANCODE_DOWN, kKeyDown, 0x01},   {SDL_SCANCODE_KP_2, kKeyPad2, 0x01},
    {SDL_SCANCODE_LEFT, kKeyLeft, 0x02},   {SDL_SCANCODE_KP_4, kKeyPad4, 0x02},
    {SDL_SCANCODE_RIGHT, kKeyRight, 0x04}, {SDL_SCANCODE_KP_6, kKeyPad6, 0x04},
    {SDL_SCANCODE_UP, kKeyUp, 0x08},       {SDL_SCANCODE_KP_8, kKeyPad8, 0x08},
    {SDL_SCANCODE_Z, kKeyZ, 0x10},         {SDL_SCANCODE_X, kKeyX, 0x20},
};

std::uint32_t g_heldTestKeys = 0;
// The pad bits a replay feeds in, or -1 while the devices are read.
int g_fedPad = -1;

int KeyboardBits() {
    int bits = 0;
    if (KitHeadless()) {
        for (const KeyBinding& binding : kKeyBindings) {
            if ((g_heldTestKeys & binding.testKey) != 0) bits |= binding.padBit;
        }
        return bits;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return 0;
    // The key state follows the events SDL has taken in; take in the latest
    // so a key pressed since the last pump counts.
    SDL_PumpEvents();
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    for (const KeyBinding& binding : kKeyBindings) {
        if (keys[binding.scancode] != 0) bits |= binding.padBit;
    }
    return bits;
}

}  // namespace

int KitInputStart() {
    // The pad is read while the window is in front too; without this SDL
    // drops stick moves whenever its window lacks keyboard focus, and a
    // headless run has no window to hold focus at all.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return -1;
    // The pad is polled, never reported through events: nothing would drain
    // them in a headless run, and the window's pump has no use for them.
    SDL_JoystickEventState(SDL_IGNORE);
    return 0;
}

void KitInputEnd() {
    KitJoypadRelease();
    g_heldTestKeys = 0;
    if (SDL_WasInit(SDL_INIT_JOYSTICK) != 0) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void KitTestHoldKeys(std::uint32_t keys) { g_heldTestKeys = keys; }

void KitFeedPad(int bits) { g_fedPad = bits < 0 ? -1 : (bits & 0x3F); }

int KitReadPad(int /*selector*/) {
    if (g_fedPad >= 0) return g_fedPad;
    return KeyboardBits() | KitJoypadBits();
}
