// Veldrake's platform layer: a window showing a 640 by 480 frame, images,
// text, rectangles, a combined keyboard and joypad query and a millisecond
// clock. Everything above kit/ reaches the platform through these calls only;
// nothing else includes SDL.
//
// All calls run on the thread that started the kit. Drawing calls write into
// the kit's frame in memory; KitPresent shows it.
#pragma once

#include <cstdint>

constexpr int kKitScreenWidth = 640;
constexpr int kKitScreenHeight = 480;

// ---- lifetime -------------------------------------------------------------

// Records the display mode for the next KitStart: 0 full screen, any other
// value a 640 by 480 window. Has no effect once the kit runs.
void KitSelectWindowMode(int windowMode);

// Opens the window (or, in headless mode, only the frame). Returns 0 when the
// kit runs, -1 when it could not start; KitStartError() then says why in one
// line. After a failed start nothing else of the kit may be called.
int KitStart();
const char* KitStartError();

// Closes the window and releases every image and font the kit holds.
void KitEnd();
int KitIsRunning();

// Drawing goes to the off-screen frame; kept for the shape of the start-up
// sequence (the frame is the only draw target the kit has).
void KitSelectBackBuffer();

// Dispatches pending window events. Returns 0 while the window exists and -1
// once it has been closed. While the window is inactive (focus lost or
// minimised) it does not return: it keeps dispatching, sleeping about 1 ms a
// turn, until the window is active again or closed.
int KitPumpMessages();

// Fills the whole frame with black. The clear and the opaque images drawn
// right after it are written together when something next draws over them,
// reads the frame or presents it.
void KitClear();

// Writes into the frame's memory whatever the kit still holds back. Drawing,
// KitFramePixels, KitPixel and KitPresent do this themselves; a program that
// reads memory it gave to KitUseFrameMemory directly calls it first.
void KitFinishFrame();

// Shows the frame: uploads it to the window, scaled to fit with black bars in
// full screen. Full screen on a real GPU uses the accelerated renderer and
// waits for the display's vertical blank; where the only GL rasterises on the
// CPU (no GPU, as under Xvfb) the kit scales the frame itself, nearest
// neighbour, into the window's pixels, and the main loop's pacing alone sets
// the rate.
void KitPresent();

// ---- headless mode ------------------------------------------------------

// Call before KitStart: start without a window or display. Everything else
// (images, text, drawing, input through the virtual joypad) works as usual.
void KitUseHeadless(int headless);

// A headless kit reads the test clock below, which moves only when told, so
// runs repeat exactly. A program that shows the headless frame to a person
// (the lab's window) sets this so the clock, and with it the frame-rate
// readout, follows real time.
void KitUseWallClock(int wallClock);

// The frame, kKitScreenWidth * kKitScreenHeight pixels, row by row, each
// 0x00RRGGBB (the top byte is not part of the colour and reads 0).
const std::uint32_t* KitFramePixels();
std::uint32_t KitPixel(int x, int y);

// Draws into `pixels` (kKitScreenWidth * kKitScreenHeight of them, which the
// caller keeps alive) instead of the kit's own frame; null goes back to it.
// The lab's plug-in host draws straight into memory its window shows.
void KitUseFrameMemory(std::uint32_t* pixels);

// Call before KitStart: 0 starts a headless kit without the joypad input
// (no SDL subsystem at all), for a process whose input is fed with
// KitFeedPad only and that must stay free of threads.
void KitUseInputDevices(int use);

// ---- clock ----------------------------------------------------------------

// Milliseconds since an arbitrary start, holding only the low 31 bits: it
// counts up to 2147483647 and starts again at 0.
int KitClockMs();

// Milliseconds from one clock reading to a later one, right across the
// clock's wrap from 2147483647 to 0: the difference modulo 2^31, which is
// the plain difference whenever the clock did not wrap.
inline int KitClockElapsedMs(int from, int to) {
    return static_cast<int>((static_cast<unsigned>(to) - static_cast<unsigned>(from)) & 0x7FFFFFFFu);
}

// Sleeps about ms milliseconds (at least that long, give or take the
// scheduler). In headless mode it advances the test clock instead.
void KitSleepMs(int ms);

// ---- images ---------------------------------------------------------------

// Loads an image file relative to the current directory; a backslash in the
// path is read as '/'. The format is told from the content: BMP, JPEG, PNG,
// TGA, DDS. A mask file beside it (the path with "_a" put before the first
// '.', or at the end when there is none) gives the image its alpha. Returns a
// handle greater than 0, or -1 when nothing could be loaded (null path,
// missing, unreadable, damaged or absurdly large file, or a mask whose size
// differs). Handles stay valid until KitEnd. options is reserved; pass 0.
int KitLoadImage(const char* path, int options);

// Why a load returned -1. The bench never asks; the lab tells the boss's
// author which image failed and why.
enum class KitImageFailure {
    kNone,               // no load has failed since the kit started
    kNoPath,             // a null path, or one longer than any OS opens
    kMissing,            // nothing at that path (a folder on the way missing too)
    kNotRegularFile,     // a folder, a named pipe, a device
    kUnreadable,         // no permission, or the read failed
    kFileTooLarge,       // more bytes than any image the kit takes needs
    kUnsupportedFormat,  // not one of the five formats, or a kind of one the kit does not read
    kDamaged,            // cut short or damaged
    kTooLarge,           // more than 4096 pixels a side or 4 Mi pixels
    kMaskMismatch,       // the mask beside it is not the image's size
};

// The failure of the most recent KitLoadImage that returned -1, kept until
// the next one fails or the kit ends (a successful load leaves it as it is).
// The text is one line that does not repeat the image's path, such as
// "missing", "not a regular file", "unsupported format (GIF)", "damaged PNG:
// IDAT: incorrect data check" (the decoder's own words after the colon) or
// "larger than 4096 pixels a side (5000 by 20)"; "" for kNone. It stays
// valid until the next KitLoadImage or KitEnd.
KitImageFailure KitLastImageFailure();
const char* KitLastImageFailureText();

// Draws the image unscaled with its top-left pixel at (x, y), clipped to the
// frame. With transparent set, images with alpha are blended and images
// without alpha leave out pure black; with it clear the whole rectangle is
// drawn opaque. Handles -1, 0 or unknown draw nothing. Returns 0 when
// something was drawn from a known handle, -1 otherwise.
int KitDrawImage(int x, int y, int handle, int transparent);

// Width and height of a loaded image in pixels; returns -1 for an unknown
// handle.
int KitImageSize(int handle, int* width, int* height);

// ---- text and rectangles --------------------------------------------------

// A colour value is 0x00RRGGBB; 0 is black.
using KitColour = std::uint32_t;

// The default font: a fixed-pitch face, drawn without anti-aliasing, whose
// character cell is `size` pixels high. Thickness maps to weight (1 thin,
// larger heavier). Setting a value already in force costs nothing; the face
// is rebuilt only when a value changes.
void KitSetFontSize(int size);
void KitSetFontThickness(int thickness);

// printf-style text into a fixed 2048-byte buffer (longer output is cut, never
// overrun), drawn in the default font with its cell's top-left at (x, y).
// The empty text draws nothing.
int KitDrawText(int x, int y, KitColour colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// With fill 0, a one-pixel outline along columns left and right - 1 and rows
// top and bottom - 1; with fill set, the rectangle filled. Clipped to the frame.
int KitDrawRect(int left, int top, int right, int bottom, KitColour colour, int fill);

// ---- input ----------------------------------------------------------------

// Selector 0x1001 (keyboard | first joypad): the pad bits of the keyboard's
// arrows, keypad 2/4/6/8, Z and X ORed with the first joypad's stick and
// buttons 0 and 1. Every call reads the devices' current state.
constexpr int kKitInputKeyboardAndPad1 = 0x1001;
int KitReadPad(int selector);

// Replaces the devices with fixed pad bits: while `bits` is 0 or more,
// KitReadPad returns bits & 0x3F and reads no device, so a recorded input
// plays back exactly. KitFeedPad(-1) goes back to the devices.
void KitFeedPad(int bits);
