// Quorvane inside the bench's own frame step, headless: the real player
// moved by held keys, the bench's hit testing and drawing, thousands of
// frames. Runs in the run folder, so both images really load.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "boss_harness.h"
#include "draw/frame_step.h"
#include "geometry.h"
#include "kit/kit.h"
#include "kit/kit_testing.h"
#include "sim/hits.h"
#include "sim/simulation.h"

namespace {

using quorvane::Phase;

// Quiet while the boss flies in, then sweeps under it firing, now and then
// slowed, climbing and dropping back.
std::uint32_t KeysForFrame(int frame) {
    if (frame < 120) return 0;
    const int t = (frame - 120) % 240;
    if (t < 60) return kKeyLeft | kKeyZ;
    if (t < 120) return kKeyRight | kKeyZ;
    if (t < 150) return kKeyUp | kKeyZ | kKeyX;
    if (t < 180) return kKeyDown | kKeyZ;
    return kKeyRight | kKeyZ | kKeyX;
}

class QuorvaneInTheBench : public ::testing::Test {
protected:
    void SetUp() override {
        KitUseHeadless(1);
        ASSERT_EQ(KitStart(), 0) << KitStartError();
        KitTestHoldKeys(0);
        KitTestSetClock(0);
        KitTestSetClockStep(1);
        ResetFrameState();
    }
    void TearDown() override {
        KitTestHoldKeys(0);
        KitEnd();
    }
};

struct RunReport {
    std::vector<std::uint64_t> digests;
    int lowestHealth = quorvane::kFullHealth;
    bool eyeSeen = false;
};

// One whole run: create, init, `frames` frame steps, destroy.
void RunBench(int frames, RunReport& report) {
    ResetFrameState();
    Simulation* simulation = CreateSimulation();
    EXPECT_NE(SimulationBoss(simulation), nullptr);
    if (SimulationBoss(simulation) == nullptr) {
        DestroySimulation(simulation);
        return;
    }
    InitSimulation(simulation);
    GraphicTable* table = SimulationGraphics(simulation);
    EXPECT_GT(table->boss, 0) << "Image/quorvane_boss.png did not load";
    EXPECT_GT(table->bossShot, 0) << "Image/quorvane_shot.png did not load";
    // The harness digests with its own slot addresses; here the bench's count.
    Slots slots;
    const Boss* boss = SimulationBoss(simulation);

    for (int f = 0; f < frames; ++f) {
        KitTestHoldKeys(KeysForFrame(f));
        KitClear();
        const bool wasEntering = quorvane::StateOf(SimulationBoss(simulation)).phase == Phase::Entering;
        FrameStep(simulation);

        EXPECT_EQ(boss->graphic, &table->boss) << "frame " << f;
        EXPECT_GT(boss->param, 0) << "frame " << f;
        EXPECT_LE(boss->param, quorvane::kFullHealth) << "frame " << f;
        // The boss takes out every shot that reaches it before the bench tests
        // hits, by the same rule, so the bench never sees one on it.
        EXPECT_EQ(CurrentHitTally()->bossHitsThisFrame, 0) << "frame " << f;
        for (int i = 0; i < boss->shotCount; ++i) {
            const Shot& s = boss->shots[i];
            ASSERT_EQ(s.graphic, &table->bossShot) << "frame " << f << " shot " << i;
            if (s.active != 0) {
                ASSERT_FALSE(quorvane::IsWhollyOutsideField(s)) << "frame " << f << " shot " << i;
            }
        }
        if (boss->param < report.lowestHealth) report.lowestHealth = boss->param;

        // The frame that ends the entry fires nothing and the player has not
        // fired yet: the boss's red eye must be on screen.
        if (wasEntering && quorvane::StateOf(SimulationBoss(simulation)).phase != Phase::Entering) {
            // Its white-hot centre fades to red towards the rim.
            std::uint32_t eye = 0;
            for (int dx = 28; dx <= 36 && !report.eyeSeen; ++dx) {
                eye = KitPixel(boss->x / 1000 + dx, boss->y / 1000 + 38);
                const int r = (eye >> 16) & 0xff, g = (eye >> 8) & 0xff, b = eye & 0xff;
                report.eyeSeen = r > 180 && g < 90 && b < 120;
            }
            EXPECT_TRUE(report.eyeSeen) << "pixel 0x" << std::hex << eye;
        }

        std::uint64_t digest = DigestBoss(boss, slots);
        digest ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(SimulationPlayer(simulation)->x)) << 20;
        digest ^= static_cast<std::uint32_t>(SimulationPlayer(simulation)->y);
        report.digests.push_back(digest);
    }
    DestroySimulation(simulation);
}

TEST_F(QuorvaneInTheBench, ThreeThousandFramesUnderScriptedKeys) {
    RunReport run;
    RunBench(3000, run);
    ASSERT_EQ(run.digests.size(), 3000u);
    EXPECT_TRUE(run.eyeSeen);
    EXPECT_LT(run.lowestHealth, quorvane::kFullHealth - 20) << "the player's fire never told";
}

// The bench's frame state is put back between runs; the boss keeps none of
// its own, so the same keys give the same fight again.
TEST_F(QuorvaneInTheBench, SameKeysGiveTheSameFightTwice) {
    RunReport first;
    RunBench(1500, first);
    RunReport second;
    RunBench(1500, second);
    ASSERT_EQ(first.digests.size(), second.digests.size());
    for (std::size_t f = 0; f < first.digests.size(); ++f) {
        ASSERT_EQ(first.digests[f], second.digests[f]) << "runs part at frame " << f;
    }
}

}  // namespace
