// Nothing may be allocated while frames run: every operator new in this test
// program is counted, and the boss's frames must add none.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "boss_harness.h"

namespace {
std::atomic<long> g_allocations{0};
}

// These replace the global pair, so malloc and free are the matching calls
// here; the compiler cannot tell and would warn about every one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

TEST(QuorvaneAllocation, CreateAllocatesAndFramesDoNot) {
    Slots slots;
    const long beforeCreate = g_allocations.load();
    BossUnderTest boss(slots);
    ASSERT_NE(boss.boss(), nullptr);
    EXPECT_GT(g_allocations.load(), beforeCreate) << "the counter must see the boss's allocation";

    TestPlayer player(slots, 200000, 400000);
    ScriptedPilot pilot(true);
    const long beforeFrames = g_allocations.load();
    for (int f = 0; f < 5000; ++f) {
        pilot.Fly(player.get());
        boss.Step(player.get());
    }
    EXPECT_EQ(g_allocations.load(), beforeFrames);
}

}  // namespace
