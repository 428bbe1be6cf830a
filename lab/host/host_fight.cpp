#include "lab/host/host_fight.h"

#include <algorithm>
#include <chrono>

#include "draw/frame_step.h"
#include "draw/scene.h"
#include "kit/kit.h"
#include "lab/engine/boss_library.h"
#include "lab/host/boss_dispatch.h"
#include "lab/host/fight_images.h"
#include "sim/entity.h"
#include "sim/hits.h"
#include "sim/simulation.h"

namespace {
// An hour of frames: the input and hit lists grow into this room without
// allocating while frames run.
constexpr std::size_t kReservedFrames = 60u * 60u * 59u;
}  // namespace

struct HostFight {
    std::string bossPath;
    BossLibrary* library;
    Simulation* simulation;
    std::vector<std::uint8_t> input;
    std::vector<FrameHits> hits;
    int frame;
    FrameStats last;
    FightImageCache images;
};

namespace {

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the simulation on `library`, as the bench's start-up does, with the
// bench's per-run state reset. Null with *error when the boss is unusable.
Simulation* MakeSimulation(HostFight* fight, const BossLibrary* library, std::string* error) {
    SetBossDispatchLibrary(library);
    ResetFrameState();
    Simulation* simulation = CreateSimulation();
    Boss* boss = SimulationBoss(simulation);
    std::string problem;
    if (boss == nullptr) {
        problem = library->sourcePath +
                 ": DLL_Create returned no boss (null): return the Boss you allocated";
    } else if (boss->graphic != &SimulationGraphics(simulation)->boss) {
        problem = library->sourcePath +
                 ": the boss's graphic is not the slot DLL_Create was given: store the "
                 "bossGraphic pointer itself, and rebuild against this boss_plugin.h (another "
                 "record layout reads as garbage)";
    }
    if (!problem.empty()) {
        *error = problem;
        DestroySimulation(simulation);
        SetBossDispatchLibrary(nullptr);
        return nullptr;
    }
    LoadFightGraphics(&fight->images, SimulationGraphics(simulation));
    PutPlayerInPlay(simulation);
    return simulation;
}

void DropSimulation(HostFight* fight) {
    if (fight->simulation) DestroySimulation(fight->simulation);
    fight->simulation = nullptr;
    SetBossDispatchLibrary(nullptr);
    UnloadBossLibrary(fight->library);
    fight->library = nullptr;
}

// Makes a simulation on the newly loaded `library` and puts both in place of
// the fight's, at frame 0. On failure `library` is unloaded and the fight
// keeps its plug-in and simulation.
bool StartFrom(HostFight* fight, BossLibrary* library, std::string* error) {
    Simulation* simulation = MakeSimulation(fight, library, error);
    if (!simulation) {
        UnloadBossLibrary(library);
        if (fight->library) SetBossDispatchLibrary(fight->library);
        return false;
    }
    if (fight->simulation) {
        // The old boss goes back to its own plug-in before that is unloaded.
        SetBossDispatchLibrary(fight->library);
        DestroySimulation(fight->simulation);
    }
    UnloadBossLibrary(fight->library);
    fight->library = library;
    fight->simulation = simulation;
    SetBossDispatchLibrary(library);
    fight->frame = 0;
    fight->hits.clear();
    fight->last = FrameStats{};
    return true;
}

// Clears and draws the frame the fight stands at. The background's scroll
// is put where drawing every frame would have left it, so a frame looks the
// same whether the frames before it were drawn (x1), skipped (fast motion)
// or re-run without drawing (a rewind or a reload).
void DrawCurrentFrame(HostFight* fight) {
    SetBackgroundScroll(BackgroundScrollAfter(std::max(fight->frame - 1, 0)));
    KitClear();
    DrawFrameScene(fight->simulation);
    // The frame's memory is read by another process, not through the kit.
    KitFinishFrame();
}

void RunFrame(HostFight* fight, std::uint8_t pad, bool draw, bool keepHits = true) {
    Simulation* simulation = fight->simulation;
    // The pad is fed for this frame's movement and shots only; in between,
    // the kit reads the devices again, so a window can take live input.
    KitFeedPad(pad & 0x3F);
    AdvanceFrame(simulation);
    KitFeedPad(-1);
    const BossDispatchFrame* dispatch = BossDispatchLastFrame();
    const HitTally* tally = CurrentHitTally();
    FrameStats& stats = fight->last;
    stats.updateUs = static_cast<double>(dispatch->updateNs) / 1000.0;
    stats.updateShotUs = static_cast<double>(dispatch->updateShotNs) / 1000.0;
    stats.bossShots = CountActiveShots(SimulationBoss(simulation));
    stats.playerShots = CountActiveShots(SimulationPlayer(simulation));
    stats.hitsOnBoss = tally->bossHitsThisFrame;
    stats.hitsOnPlayer = tally->playerHitsThisFrame;
    stats.exportAllocations = dispatch->updateAllocations + dispatch->updateShotAllocations;
    stats.nullShots = dispatch->nullShots;
    stats.nullShotCount = dispatch->nullShotCount;
    if (keepHits) {
        fight->hits.push_back(FrameHits{
            static_cast<std::uint16_t>(std::min(tally->bossHitsThisFrame, 0xFFFF)),
            static_cast<std::uint16_t>(std::min(tally->playerHitsThisFrame, 0xFFFF))});
    }
    ++fight->frame;
    if (draw) DrawCurrentFrame(fight);
}

// Runs the recorded input from frame 0 to `frame` without drawing.
void RunRecordedTo(HostFight* fight, int frame) {
    while (fight->frame < frame) {
        RunFrame(fight, fight->input[static_cast<std::size_t>(fight->frame)], false);
    }
}

}  // namespace

HostFight* OpenHostFight(const std::string& bossPath, std::string* error) {
    error->clear();
    BossLibrary* library = LoadBossLibrary(bossPath, error);
    if (!library) return nullptr;
    return OpenHostFightOnLibrary(library, bossPath, error);
}

HostFight* OpenHostFightOnLibrary(BossLibrary* library, const std::string& bossPath, std::string* error) {
    error->clear();
    auto* fight = new HostFight{};
    fight->bossPath = bossPath;
    fight->images.bossDirectory = DirectoryOf(bossPath);
    fight->input.reserve(kReservedFrames);
    fight->hits.reserve(kReservedFrames);
    if (!StartFrom(fight, library, error)) {
        delete fight;
        return nullptr;
    }
    return fight;
}

void CloseHostFight(HostFight* fight) {
    if (!fight) return;
    DropSimulation(fight);
    KitFeedPad(-1);
    delete fight;
}

void StepHostFight(HostFight* fight, std::uint8_t pad, bool draw) {
    if (static_cast<std::size_t>(fight->frame) < fight->input.size()) {
        fight->input.resize(static_cast<std::size_t>(fight->frame));
    }
    fight->input.push_back(pad & 0x3F);
    RunFrame(fight, fight->input.back(), draw);
}

void AdvanceHostFight(HostFight* fight, std::uint8_t pad) {
    RunFrame(fight, static_cast<std::uint8_t>(pad & 0x3F), false, false);
}

void DrawHostFight(HostFight* fight) { DrawCurrentFrame(fight); }

void StepHostFightRecorded(HostFight* fight, bool draw) {
    if (static_cast<std::size_t>(fight->frame) >= fight->input.size()) return;
    RunFrame(fight, fight->input[static_cast<std::size_t>(fight->frame)], draw);
}

bool RestartHostFight(HostFight* fight, std::string* error) {
    error->clear();
    BossLibrary* fresh = ReloadBossLibrary(fight->library, error);
    if (!fresh || !StartFrom(fight, fresh, error)) return false;
    fight->input.clear();
    return true;
}

bool SeekHostFight(HostFight* fight, int frame, std::string* error) {
    error->clear();
    if (frame < 0 || static_cast<std::size_t>(frame) > fight->input.size()) {
        *error = "frame " + std::to_string(frame) + " is outside the recorded input (0 to " +
                 std::to_string(fight->input.size()) + ")";
        return false;
    }
    BossLibrary* fresh = ReloadBossLibrary(fight->library, error);
    if (!fresh || !StartFrom(fight, fresh, error)) return false;
    RunRecordedTo(fight, frame);
    DrawCurrentFrame(fight);
    return true;
}

bool ReloadHostFight(HostFight* fight, HostFightReloadReport* report, std::string* error) {
    error->clear();
    const auto start = std::chrono::steady_clock::now();
    const int target = fight->frame;
    BossLibrary* library = LoadBossLibrary(fight->bossPath, error);
    if (!library) return false;
    if (!StartFrom(fight, library, error)) {
        // Making the new boss reset the bench's per-run state, so the running
        // plug-in is brought back to this frame from a fresh copy of itself.
        std::string restoreError;
        BossLibrary* again = ReloadBossLibrary(fight->library, &restoreError);
        if (again && StartFrom(fight, again, &restoreError)) {
            RunRecordedTo(fight, target);
            DrawCurrentFrame(fight);
        }
        return false;
    }
    RunRecordedTo(fight, target);
    DrawCurrentFrame(fight);
    if (report) {
        report->framesRerun = target;
        report->milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
    }
    return true;
}

bool SetHostFightInput(HostFight* fight, const std::vector<std::uint8_t>& input,
                       std::string* error) {
    if (fight->frame != 0) {
        *error = "the input can only be set on a session at frame 0";
        return false;
    }
    fight->input = input;
    for (std::uint8_t& pad : fight->input) pad &= 0x3F;
    if (fight->input.capacity() < kReservedFrames) fight->input.reserve(kReservedFrames);
    if (fight->hits.capacity() < fight->input.size()) fight->hits.reserve(fight->input.size());
    return true;
}

int HostFightFrame(const HostFight* fight) { return fight->frame; }
const std::vector<std::uint8_t>& HostFightInput(const HostFight* fight) { return fight->input; }
const Simulation* HostFightSimulation(const HostFight* fight) { return fight->simulation; }
const FrameStats& HostFightLastFrameStats(const HostFight* fight) { return fight->last; }
const std::vector<FrameHits>& HostFightHits(const HostFight* fight) { return fight->hits; }
const BossLibrary* HostFightBossLibrary(const HostFight* fight) { return fight->library; }
const std::string& HostFightBossPath(const HostFight* fight) { return fight->bossPath; }
const std::string& HostFightBossImagePath(const HostFight* fight) {
    return fight->images.bossImageRequest;
}
const std::string& HostFightBossShotImagePath(const HostFight* fight) {
    return fight->images.bossShotImageRequest;
}
const std::string& HostFightBossImageFailure(const HostFight* fight) {
    return fight->images.bossImageFailure;
}
const std::string& HostFightBossShotImageFailure(const HostFight* fight) {
    return fight->images.bossShotImageFailure;
}
