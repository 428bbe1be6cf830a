// Nothing may be allocated while frames run. This program counts every heap
// allocation (lab/commands/heap_counter.cpp), runs the real frame step with the boss it
// is linked with and the bench's real images, and expects the count not to
// move from frame 10 on: the first frames may build the font.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "draw/frame_step.h"
#include "draw/overlay.h"
#include "kit/kit.h"
#include "kit/kit_testing.h"
#include "lab/commands/heap_counter.h"
#include "sim/simulation.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSettleFrames = 10;
constexpr int kCountedFrames = VELDRAKE_COUNTED_FRAMES;

// The counter itself must see allocations, or a zero below proves nothing.
// The results are handed to a volatile pointer so no call is left out.
TEST(HeapCounter, SeesEveryKindOfAllocation) {
    void* volatile sink = nullptr;
    const struct {
        const char* what;
        void (*allocate)(void* volatile&);
    } cases[] = {
        {"malloc", [](void* volatile& p) { p = std::malloc(24); std::free(p); }},
        {"calloc", [](void* volatile& p) { p = std::calloc(3, 8); std::free(p); }},
        {"realloc", [](void* volatile& p) { p = std::realloc(nullptr, 40); std::free(p); }},
        {"new", [](void* volatile& p) { auto* q = new int(7); p = q; delete q; }},
        {"string", [](void* volatile& p) {
             std::string s(100, 'x');
             p = s.data();
         }},
        {"strdup", [](void* volatile& p) { p = strdup("veldrake"); std::free(p); }},
    };
    for (const auto& c : cases) {
        const long before = HeapAllocations();
        c.allocate(sink);
        EXPECT_GT(HeapAllocations(), before) << c.what;
    }
}

// A run folder with the bench's real images, the kit headless inside it.
class FrameAllocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldDir_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("veldrake-alloc-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy(VELDRAKE_IMAGE_DIR, dir_ / "Image", fs::copy_options::recursive);
        fs::current_path(dir_);
        KitUseHeadless(1);
        ASSERT_EQ(KitStart(), 0) << KitStartError();
        KitTestSetClock(0);
        // A moving clock gives the frame-rate readout a value to draw.
        KitTestSetClockStep(17);
        ResetFrameState();
    }
    void TearDown() override {
        if (simulation_ != nullptr) DestroySimulation(simulation_);
        KitEnd();
        fs::current_path(oldDir_);
        fs::remove_all(dir_);
    }
    // One pass as the main loop runs it, with the player weaving and firing
    // so that its shots, the boss's reactions and every overlay line change.
    void Pass(int frame) {
        const std::uint32_t weave = (frame / 40) % 2 == 0 ? kKeyLeft : kKeyRight;
        const std::uint32_t climb = (frame / 90) % 2 == 0 ? kKeyUp : kKeyDown;
        const std::uint32_t slow = (frame / 150) % 2 == 0 ? 0u : kKeyX;
        KitTestHoldKeys(kKeyZ | weave | climb | slow);
        KitPumpMessages();
        KitClear();
        FrameStep(simulation_);
        KitPresent();
    }
    fs::path oldDir_, dir_;
    Simulation* simulation_ = nullptr;
};

TEST_F(FrameAllocationTest, FramesAllocateNothingOnceTheFirstFewHaveRun) {
    simulation_ = CreateSimulation();
    ASSERT_NE(SimulationBoss(simulation_), nullptr);
    InitSimulation(simulation_);
    const GraphicTable* t = SimulationGraphics(simulation_);
    for (int handle : {t->frame, t->player, t->shot, t->boss, t->bossShot, t->background}) {
        ASSERT_GT(handle, 0) << "every image must load, or the frames draw too little to tell";
    }

    // The first frame builds the face through SDL_ttf and fontconfig: the
    // counter must see what shared libraries allocate, too.
    const long atStart = HeapAllocations();
    Pass(0);
    EXPECT_GT(HeapAllocations(), atStart) << "the face's build went uncounted";

    int frame = 1;
    for (; frame < kSettleFrames; ++frame) Pass(frame);
    const long before = HeapAllocations();
    for (; frame < kSettleFrames + kCountedFrames; ++frame) Pass(frame);
    EXPECT_EQ(HeapAllocations() - before, 0)
        << "heap allocations in frames " << kSettleFrames << " to " << frame;
    EXPECT_NE(CurrentFpsMeter()->fps, 0.0) << "the frame-rate readout must have been drawn";
}

}  // namespace
