// What the inspector compares against: the records as they were before the
// frame on screen was stepped, so the fields that frame changed stand out.
#pragma once

#include <vector>

#include "sim/simulation.h"

// One bit per field an inspector row shows.
enum RecordField : unsigned {
    kFieldX = 1u << 0,
    kFieldY = 1u << 1,
    kFieldWidth = 1u << 2,
    kFieldHeight = 1u << 3,
    kFieldHitWidth = 1u << 4,
    kFieldHitHeight = 1u << 5,
    kFieldActive = 1u << 6,
    kFieldParam = 1u << 7,
    kFieldParam2 = 1u << 8,
    kFieldShotCount = 1u << 9,
};

struct PreviousRecords {
    Player player;
    Boss boss;
    std::vector<Shot> playerShots;  // sized when a session opens or reloads
    std::vector<Shot> bossShots;
    bool valid;  // false right after a jump: nothing is marked as changed
};

// Room for every shot of both characters; not while frames run.
void PreparePreviousRecords(PreviousRecords* previous, const Simulation* simulation);

// Call right before the step whose changes are to be shown.
void RememberRecords(PreviousRecords* previous, const Simulation* simulation);

// After a rewind, a reload or a restart there is no "before" to compare with.
void ForgetRecords(PreviousRecords* previous);

// The fields of the current record that differ from the remembered one.
unsigned ChangedPlayerFields(const PreviousRecords* previous, const Player* now);
unsigned ChangedBossFields(const PreviousRecords* previous, const Boss* now);
// side 0: the player's shots, 1: the boss's.
unsigned ChangedShotFields(const PreviousRecords* previous, int side, int index, const Shot* now);

// Indices of the shots to list: all, or only those in play. Returns how
// many were written to `out`, which holds at least `count` ints.
int ListShots(const Shot* shots, int count, bool inPlayOnly, int* out);
