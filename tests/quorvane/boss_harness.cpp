#include "boss_harness.h"

#include "geometry.h"
#include "sim/character.h"

BossUnderTest::BossUnderTest(Slots& slots) : boss_(DLL_Create(&slots.boss, &slots.bossShot)) {}
BossUnderTest::~BossUnderTest() { DLL_Destroy(boss_); }

void BossUnderTest::Step(Player* player) {
    DLL_Update(boss_, player);
    DLL_UpdateShot(boss_, player);
}

TestPlayer::TestPlayer(Slots& slots, int x, int y)
    : player_(CreateCharacter(32000, 32000, 8000, 8000, &slots.player, 8000, 8000, 6000, 6000,
                              &slots.shot, 100)) {
    player_->x = x;
    player_->y = y;
    player_->active = 1;
}

TestPlayer::~TestPlayer() { DestroyCharacter(player_); }

bool TestPlayer::PlaceShot(int cx, int cy) {
    for (int i = 0; i < player_->shotCount; ++i) {
        Shot& shot = player_->shots[i];
        if (shot.active != 0) continue;
        shot.x = cx - shot.width / 2;
        shot.y = cy - shot.height / 2;
        shot.active = 1;
        return true;
    }
    return false;
}

void TestPlayer::ClearShots() {
    for (int i = 0; i < player_->shotCount; ++i) player_->shots[i].active = 0;
}

void ScriptedPilot::Fly(Player* player) {
    player->x += dx_;
    if (player->x < 40000 || player->x + player->width > 408000) {
        dx_ = -dx_;
        player->x += 2 * dx_;
    }
    for (int i = 0; i < player->shotCount; ++i) {
        Shot& shot = player->shots[i];
        if (shot.active == 0) continue;
        shot.y -= 16000;
        if (quorvane::IsWhollyOutsideField(shot)) shot.active = 0;
    }
    if (fires_ && frame_ % 3 == 0) {
        for (int i = 0; i < player->shotCount; ++i) {
            Shot& shot = player->shots[i];
            if (shot.active != 0) continue;
            shot.x = quorvane::CentreX(*player) - shot.width / 2;
            shot.y = quorvane::CentreY(*player) - shot.height / 2;
            shot.active = 1;
            break;
        }
    }
    ++frame_;
}

namespace {
void Mix(std::uint64_t& h, std::int64_t value) {
    for (int i = 0; i < 8; ++i) {
        h ^= static_cast<std::uint64_t>(value >> (8 * i)) & 0xffu;
        h *= 0x100000001b3ull;
    }
}
}  // namespace

std::uint64_t DigestBoss(const Boss* boss, const Slots& slots) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (int v : {boss->x, boss->y, boss->width, boss->height, boss->hitWidth, boss->hitHeight,
                  boss->active, boss->param, boss->shotCount}) {
        Mix(h, v);
    }
    Mix(h, boss->graphic == &slots.boss);
    for (int i = 0; i < boss->shotCount; ++i) {
        const Shot& s = boss->shots[i];
        for (int v : {s.x, s.y, s.width, s.height, s.hitWidth, s.hitHeight, s.active, s.param,
                      s.param2}) {
            Mix(h, v);
        }
        Mix(h, s.graphic == &slots.bossShot);
    }
    return h;
}

std::vector<std::uint64_t> RecordRun(Slots& slots, int frames) {
    BossUnderTest boss(slots);
    TestPlayer player(slots, 200000, 400000);
    ScriptedPilot pilot(true);
    std::vector<std::uint64_t> digests;
    digests.reserve(frames);
    for (int f = 0; f < frames; ++f) {
        pilot.Fly(player.get());
        boss.Step(player.get());
        digests.push_back(DigestBoss(boss.boss(), slots));
    }
    return digests;
}

int StepUntilEntered(BossUnderTest& boss, Player* player, int limit) {
    for (int f = 1; f <= limit; ++f) {
        boss.Step(player);
        if (boss.state().phase != quorvane::Phase::Entering) return f;
    }
    return -1;
}
