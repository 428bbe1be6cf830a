// Veldrake boss plug-in contract.
//
// This is the one header a boss plug-in is built against, and the bench is
// built against it too, so the records below are an interface between two
// separately built binaries: never reorder, resize or add fields.
//
// Units and playfield
//   Every position and size is a signed 32-bit integer in milli-pixels
//   (1000 per screen pixel). (x, y) is the top-left corner of a sprite;
//   x grows to the right and y downward. The bench turns a milli-pixel value
//   into a screen pixel by dividing by 1000, truncating toward zero.
//   The playfield is left 32000, top 16000, right 416000, bottom 464000
//   (384 by 448 pixels) on a 640 by 480 screen.
//
// The records
//   Shot, Player and Boss all begin with the same nine "entity" fields.
//   active: 0 means out of play (not drawn, no hit box shown, not counted);
//           any other value means in play.
//   graphic: the address of an image-handle slot, never the handle itself.
//           The bench reads the handle through this pointer every time it
//           draws, so images loaded after the record was made still show.
//   param / param2: free words. The bench shows a boss's param on its info
//           panel and never writes it.
//   shots / shotCount: the first of shotCount Shot records lying one after
//           another. With shotCount 0 or less, shots is never read.
//
// The six operations, in the order the bench calls them
//   DLL_Create(bossGraphic, bossShotGraphic)
//       Once, at start, after the player exists and before any image is
//       loaded: both slots still hold 0. Store bossGraphic as the boss's
//       graphic and bossShotGraphic as every boss shot's graphic. Return a
//       boss that stays valid until DLL_Destroy. The plug-in owns the boss
//       and its shot array: allocate them here, not while frames run.
//   DLL_GetGraphicPath()
//       Once, right before the boss image is loaded. Return a path relative
//       to the bench's working directory ("Image\\boss.png" or
//       "Image/boss.png"); it need stay readable only until the load returns.
//   DLL_GetShotGraphicPath()
//       Once, right after that, before the boss-shot image is loaded.
//   DLL_Update(boss, player)
//       Every frame, after the player has moved and fired. The player and its
//       shots are handed over writable: a boss may test and answer hits itself.
//   DLL_UpdateShot(boss, player)
//       Every frame, right after DLL_Update, before hit testing and drawing.
//   DLL_Destroy(boss)
//       Once, at shutdown, after the window is gone and the player has been
//       released: do not touch the player here. Release the boss and its shots.
//
// Everything runs on one thread; a frame is one pass of the bench's loop,
// about 58.8 a second. The bench reads the boss's and its shots' entity
// fields every frame and draws whatever is in play.
//
// A frame, in order: the player moves, the player's shots move (a new one
// fired from the player's centre), DLL_Update, DLL_UpdateShot, the bench's
// hit test, then drawing back to front (frame, background, player, boss,
// player shots, boss shots) and the overlay (hit boxes, info panels) on top.
// So whatever the two updates leave in the records is what this frame tests
// and shows.
//
// Hit boxes
//   An entity's hit box is left x + (width - hitWidth) / 2, right
//   x + (width + hitWidth) / 2, top y + (height - hitHeight) / 2, bottom
//   y + (height + hitHeight) / 2 (integer halves, truncated toward zero).
//   Two boxes hit when a.left < b.right, b.left < a.right, a.top < b.bottom
//   and b.top < a.bottom: boxes that only touch do not hit. The bench tests
//   every player shot against the boss and every boss shot against the player
//   but only counts the hits for its overlay: no shot leaves play and nothing
//   loses health. A boss that wants to take damage tests the player's shots
//   itself in DLL_Update (the player's shots are 8000 by 8000 with a 6000 by
//   6000 hit box, and move 16000 up a frame).
//
// For authors
//   - Build against this header; never copy the records into your own code.
//     The bench binds the six by their C++ names, which encode these exact
//     signatures: do not wrap them in extern "C" or change a parameter type.
//   - Build with hidden visibility (-fvisibility=hidden); the six are marked
//     for export below and nothing else of yours needs to be seen. On
//     Windows the mark is __declspec(dllexport), so a DLL built with MinGW,
//     MSVC or clang exports the six and nothing else, each under its
//     compiler's C++ name; the bench takes the GCC/MinGW and the MSVC
//     spelling alike. Name the DLL Quorvane.dll and put it beside
//     veldrake.exe (libQuorvane.dll, as MinGW names it, also does).
//   - Keep your state behind the Boss you return, e.g. a struct whose first
//     member is the Boss, found again from the Boss* the bench hands back.
//     Globals survive from one DLL_Create to the next.
//   - graphic is the slot pointer you were handed, never *slot.
//   - shotCount must not exceed the records shots points at; the bench steps
//     through them by whole Shot records (sizeof(Shot) is fixed below).
//   - Allocate in DLL_Create, release in DLL_Destroy; nothing per frame.
//   - DLL_Destroy may not touch the player: it is gone by then.

#ifndef VELDRAKE_BOSS_PLUGIN_H
#define VELDRAKE_BOSS_PLUGIN_H

#include <stddef.h>

// Windows (MinGW, MSVC or clang): the six are the DLL's exports. Elsewhere
// they stay visible in a library built with hidden visibility.
#if defined(_WIN32)
#define VELDRAKE_PLUGIN_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define VELDRAKE_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define VELDRAKE_PLUGIN_EXPORT
#endif

struct Shot {
    int x;
    int y;
    int width;
    int height;
    int hitWidth;
    int hitHeight;
    int active;
    int* graphic;
    int param;
    int param2;
};

struct Player {
    int x;
    int y;
    int width;
    int height;
    int hitWidth;
    int hitHeight;
    int active;
    int* graphic;
    int param;
    Shot* shots;
    int shotCount;
};

// The same layout as Player, but its own type, so the compiler tells the
// two characters apart in every signature.
struct Boss {
    int x;
    int y;
    int width;
    int height;
    int hitWidth;
    int hitHeight;
    int active;
    int* graphic;
    int param;
    Shot* shots;
    int shotCount;
};

// The playfield, in milli-pixels: the player is held inside it and the
// bench's own shots leave play once wholly outside it.
constexpr int kPlayfieldLeft = 32000;
constexpr int kPlayfieldTop = 16000;
constexpr int kPlayfieldRight = 416000;
constexpr int kPlayfieldBottom = 464000;

VELDRAKE_PLUGIN_EXPORT Boss* DLL_Create(int* bossGraphic, int* bossShotGraphic);
VELDRAKE_PLUGIN_EXPORT char* DLL_GetGraphicPath(void);
VELDRAKE_PLUGIN_EXPORT char* DLL_GetShotGraphicPath(void);
VELDRAKE_PLUGIN_EXPORT void DLL_Update(Boss* boss, Player* player);
VELDRAKE_PLUGIN_EXPORT void DLL_UpdateShot(Boss* boss, Player* player);
VELDRAKE_PLUGIN_EXPORT void DLL_Destroy(Boss* boss);

// The layout is locked for 64-bit targets: 32-bit int fields, pointers at
// their native 8 bytes and alignment, which 64-bit Linux and 64-bit Windows
// (GCC, MinGW, MSVC and clang alike) agree on. A plug-in and a bench that
// disagree here would read each other's fields as garbage, so make the
// compiler refuse instead.
static_assert(sizeof(int) == 4, "the records are made of 32-bit ints");
static_assert(sizeof(void*) == 8, "this layout is for 64-bit targets");

#define VELDRAKE_ENTITY_LAYOUT(T)                                      \
    static_assert(offsetof(T, x) == 0, #T ".x");                        \
    static_assert(offsetof(T, y) == 4, #T ".y");                        \
    static_assert(offsetof(T, width) == 8, #T ".width");                \
    static_assert(offsetof(T, height) == 12, #T ".height");             \
    static_assert(offsetof(T, hitWidth) == 16, #T ".hitWidth");         \
    static_assert(offsetof(T, hitHeight) == 20, #T ".hitHeight");       \
    static_assert(offsetof(T, active) == 24, #T ".active");             \
    static_assert(offsetof(T, graphic) == 32, #T ".graphic");           \
    static_assert(offsetof(T, param) == 40, #T ".param")

VELDRAKE_ENTITY_LAYOUT(Shot);
VELDRAKE_ENTITY_LAYOUT(Player);
VELDRAKE_ENTITY_LAYOUT(Boss);
#undef VELDRAKE_ENTITY_LAYOUT

static_assert(offsetof(Shot, param2) == 44, "Shot.param2");
static_assert(sizeof(Shot) == 48, "Shot is 48 bytes; shot arrays step by it");

static_assert(offsetof(Player, shots) == 48, "Player.shots");
static_assert(offsetof(Player, shotCount) == 56, "Player.shotCount");
static_assert(sizeof(Player) == 64, "Player is 64 bytes");

static_assert(offsetof(Boss, shots) == 48, "Boss.shots");
static_assert(offsetof(Boss, shotCount) == 56, "Boss.shotCount");
static_assert(sizeof(Boss) == 64, "Boss is 64 bytes");

#endif
