// Drives Quorvane the way the bench does, without the bench: a player made
// by the bench's own CreateCharacter, a scripted pilot standing in for the
// keyboard, and the boss's two operations called every frame.
#pragma once

#include <cstdint>
#include <vector>

#include "boss_plugin.h"
#include "boss_state.h"

// The image slots the bench would hand over. Their values never matter to
// the boss; their addresses must come back in the records.
struct Slots {
    int player = 0;
    int shot = 0;
    int boss = 0;
    int bossShot = 0;
};

// A boss made by DLL_Create and handed back by DLL_Destroy.
class BossUnderTest {
public:
    explicit BossUnderTest(Slots& slots);
    ~BossUnderTest();
    BossUnderTest(const BossUnderTest&) = delete;
    BossUnderTest& operator=(const BossUnderTest&) = delete;

    Boss* boss() const { return boss_; }
    quorvane::State& state() const { return quorvane::StateOf(boss_); }
    void Step(Player* player);  // DLL_Update then DLL_UpdateShot

private:
    Boss* boss_;
};

// The bench's player (32 by 32, 100 shots of 8 by 8), in play at (x, y).
class TestPlayer {
public:
    TestPlayer(Slots& slots, int x, int y);
    ~TestPlayer();
    TestPlayer(const TestPlayer&) = delete;
    TestPlayer& operator=(const TestPlayer&) = delete;

    Player* get() const { return player_; }

    // Puts the lowest free shot in play with its centre at (cx, cy); false
    // when all are in play.
    bool PlaceShot(int cx, int cy);
    void ClearShots();

private:
    Player* player_;
};

// The stand-in for a person at the keys: sweeps left and right along the
// bottom of the playfield, fires every third frame and moves the shots up
// 16 pixels a frame, as the bench's own steps would.
class ScriptedPilot {
public:
    explicit ScriptedPilot(bool fires) : fires_(fires) {}
    void Fly(Player* player);

private:
    bool fires_;
    int frame_ = 0;
    int dx_ = 4000;
};

// A digest of every field of the boss and its shots; the shots' graphic
// counts as whether it is the slot handed over, so two bosses made with the
// same slots digest alike.
std::uint64_t DigestBoss(const Boss* boss, const Slots& slots);

// Runs a fresh boss for `frames` frames against a fresh scripted player and
// returns the digest after every frame.
std::vector<std::uint64_t> RecordRun(Slots& slots, int frames);

// Steps until the boss has finished its entry; returns the frames taken, or
// -1 when it never does within `limit`.
int StepUntilEntered(BossUnderTest& boss, Player* player, int limit = 1000);
