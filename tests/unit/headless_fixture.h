// A headless kit for tests that drive the simulation and read the frame.
#pragma once

#include <gtest/gtest.h>

#include "draw/frame_step.h"
#include "kit/kit.h"
#include "kit/kit_testing.h"
#include "sim/character.h"
#include "sim/entity.h"
#include "sim/simulation.h"

class HeadlessKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        KitUseHeadless(1);
        ASSERT_EQ(KitStart(), 0) << KitStartError();
        KitClear();
        KitTestHoldKeys(0);
        KitTestSetClock(0);
        KitTestSetClockStep(0);
        ResetFrameState();
    }
    void TearDown() override { KitEnd(); }
};

// The player as the simulation makes it, placed and in play.
inline Player* MakePlacedPlayer(int* playerSlot, int* shotSlot, int x = 320000, int y = 240000) {
    Player* p = CreateCharacter(32000, 32000, 8000, 8000, playerSlot, 8000, 8000, 6000, 6000,
                                shotSlot, 100);
    p->x = x;
    p->y = y;
    p->active = 1;
    return p;
}
