// The first joypad: opened when it appears, dropped when it goes, read fresh
// on every query.
#include "kit/joypad.h"

#include <SDL.h>

#include "kit/kit_internal.h"
#include "kit/kit_testing.h"

namespace {

constexpr int kPadDown = 0x01;
constexpr int kPadLeft = 0x02;
constexpr int kPadRight = 0x04;
constexpr int kPadUp = 0x08;
constexpr int kPadFire = 0x10;
constexpr int kPadSlow = 0x20;

// Readings run from -1000 to 1000; a stick resting near the centre must not
// move the ship, so the inner quarter each way reads 0.
constexpr int kAxisFullScale = 1000;
constexpr int kDeadZone = 250;

SDL_Joystick* g_pad = nullptr;        // the kit's own handle on the first joypad
SDL_Joystick* g_virtualPad = nullptr;  // the test's handle on its virtual pad
SDL_JoystickID g_virtualId = -1;
SDL_JoystickID g_unopenableId = -1;    // the first pad listed, when it failed to open

int AxisReading(Sint16 raw) {
    // SDL's range is lopsided (-32768..32767); scale each side to its own end.
    const int reading = raw >= 0 ? raw * kAxisFullScale / SDL_JOYSTICK_AXIS_MAX
                                 : raw * kAxisFullScale / -SDL_JOYSTICK_AXIS_MIN;
    return (reading >= -kDeadZone && reading <= kDeadZone) ? 0 : reading;
}

// Keeps g_pad on whatever SDL lists first right now: a pad unplugged is let
// go, and the next one listed takes its place.
// go, and the next one listed takes its place. A pad unplugged is never
// listed, so its instance cannot match the first one listed.
SDL_Joystick* FirstPad() {
    const bool anyListed = SDL_NumJoysticks() > 0;
    if (g_pad != nullptr && anyListed &&
        SDL_JoystickInstanceID(g_pad) == SDL_JoystickGetDeviceInstanceID(0)) {
        return g_pad;
    }
    if (g_pad != nullptr) SDL_JoystickClose(g_pad);
    g_pad = nullptr;
    if (!anyListed) return nullptr;
    // A pad that will not open (no permission on its device, say) is not
    // tried again every frame; only a change of the first pad listed retries.
    const SDL_JoystickID first = SDL_JoystickGetDeviceInstanceID(0);
    if (first == g_unopenableId) return nullptr;
    g_pad = SDL_JoystickOpen(0);
    g_unopenableId = g_pad == nullptr ? first : -1;
    return g_pad;
}

}  // namespace

int KitJoypadBits() {
    if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) return 0;
    // Brings in attach/detach and the latest axis and button values; the
    // headless kit never pumps events, so this is the only thing that does.
    SDL_JoystickUpdate();
    SDL_Joystick* pad = FirstPad();
    if (pad == nullptr) return 0;

    int bits = 0;
    const int x = SDL_JoystickNumAxes(pad) > 0 ? AxisReading(SDL_JoystickGetAxis(pad, 0)) : 0;
    const int y = SDL_JoystickNumAxes(pad) > 1 ? AxisReading(SDL_JoystickGetAxis(pad, 1)) : 0;
    if (y > 0) bits |= kPadDown;
    if (y < 0) bits |= kPadUp;
    if (x < 0) bits |= kPadLeft;
    if (x > 0) bits |= kPadRight;
    if (SDL_JoystickGetButton(pad, 0) != 0) bits |= kPadFire;
    if (SDL_JoystickGetButton(pad, 1) != 0) bits |= kPadSlow;
    return bits;
}

void KitJoypadRelease() {
    KitTestDetachPad();
    if (g_pad != nullptr) SDL_JoystickClose(g_pad);
    g_pad = nullptr;
    g_unopenableId = -1;
}

// ---- the test's virtual pad -------------------------------------------------

int KitTestAttachPad() {
    if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0 || g_virtualPad != nullptr) return -1;
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 2, 0);
    if (index < 0) return -1;
    // Setting a virtual pad's values needs a handle of its own; the kit opens
    // its handle separately when the pad is next read.
    g_virtualPad = SDL_JoystickOpen(index);
    if (g_virtualPad == nullptr) {
        SDL_JoystickDetachVirtual(index);
        return -1;
    }
    g_virtualId = SDL_JoystickInstanceID(g_virtualPad);
    return 0;
}

void KitTestSetPadAxis(int axis, int value) {
    if (g_virtualPad == nullptr) return;
    if (value < SDL_JOYSTICK_AXIS_MIN) value = SDL_JOYSTICK_AXIS_MIN;
    if (value > SDL_JOYSTICK_AXIS_MAX) value = SDL_JOYSTICK_AXIS_MAX;
    SDL_JoystickSetVirtualAxis(g_virtualPad, axis, static_cast<Sint16>(value));
}

void KitTestSetPadButton(int button, int down) {
    if (g_virtualPad == nullptr) return;
    SDL_JoystickSetVirtualButton(g_virtualPad, button, down != 0 ? SDL_PRESSED : SDL_RELEASED);
}

void KitTestDetachPad() {
    if (g_virtualPad == nullptr) return;
    SDL_JoystickClose(g_virtualPad);
    g_virtualPad = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == g_virtualId) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    }
    g_virtualId = -1;
}
