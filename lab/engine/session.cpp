#include "lab/engine/session.h"

#include <algorithm>
#include <chrono>

#include "draw/scene.h"
#include "kit/kit.h"
#include "lab/engine/boss_dispatch.h"
#include "lab/engine/boss_library.h"
#include "lab/engine/session_images.h"
#include "sim/entity.h"
#include "sim/hits.h"
#include "sim/simulation.h"

namespace {
constexpr int kPlayerStartX = 320000;
constexpr int kPlayerStartY = 240000;
// An hour of frames: the input and hit lists grow into this room without
// allocating while frames run.
constexpr std::size_t kReservedFrames = 60u * 60u * 59u;
}  // namespace

struct LabSession {
    std::string bossPath;
    BossLibrary* library;
    Simulation* simulation;
    std::vector<std::uint8_t> input;
    std::vector<SessionFrameHits> hits;
    int frame;
    SessionFrameStats last;
    SessionImageCache images;
};

namespace {

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the simulation on `library`, as the bench's start-up does, with the
// bench's per-run state reset. Null with *error when the boss is unusable.
Simulation* MakeSimulation(LabSession* session, const BossLibrary* library, std::string* error) {
    BossDispatchUse(library);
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
        BossDispatchUse(nullptr);
        return nullptr;
    }
    LoadSessionGraphics(&session->images, SimulationGraphics(simulation));
    Player* player = SimulationPlayer(simulation);
    player->x = kPlayerStartX;
    player->y = kPlayerStartY;
    player->active = 1;
    return simulation;
}

void DropSimulation(LabSession* session) {
    if (session->simulation) DestroySimulation(session->simulation);
    session->simulation = nullptr;
    BossDispatchUse(nullptr);
    BossLibraryUnload(session->library);
    session->library = nullptr;
}

// Makes a simulation on the newly loaded `library` and puts both in place of
// the session's, at frame 0. On failure `library` is unloaded and the session
// keeps its plug-in and simulation.
bool StartFrom(LabSession* session, BossLibrary* library, std::string* error) {
    Simulation* simulation = MakeSimulation(session, library, error);
    if (!simulation) {
        BossLibraryUnload(library);
        if (session->library) BossDispatchUse(session->library);
        return false;
    }
    if (session->simulation) {
        // The old boss goes back to its own plug-in before that is unloaded.
        BossDispatchUse(session->library);
        DestroySimulation(session->simulation);
    }
    BossLibraryUnload(session->library);
    session->library = library;
    session->simulation = simulation;
    BossDispatchUse(library);
    session->frame = 0;
    session->hits.clear();
    session->last = SessionFrameStats{};
    return true;
}

// Clears and draws the frame the session stands at. The background's scroll
// is put where drawing every frame would have left it, so a frame looks the
// same whether the frames before it were drawn (x1), skipped (fast motion)
// or re-run without drawing (a rewind or a reload).
void DrawCurrentFrame(LabSession* session) {
    SetBackgroundScroll(BackgroundScrollAfter(std::max(session->frame - 1, 0)));
    KitClear();
    DrawFrameScene(session->simulation);
    // The frame's memory is read by another process, not through the kit.
    KitFinishFrame();
}

void RunFrame(LabSession* session, std::uint8_t pad, bool draw, bool keepHits = true) {
    Simulation* simulation = session->simulation;
    // The pad is fed for this frame's movement and shots only; in between,
    // the kit reads the devices again, so a window can take live input.
    KitFeedPad(pad & 0x3F);
    AdvanceFrame(simulation);
    KitFeedPad(-1);
    const BossDispatchFrame* dispatch = BossDispatchLastFrame();
    const HitTally* tally = CurrentHitTally();
    SessionFrameStats& stats = session->last;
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
        session->hits.push_back(SessionFrameHits{
            static_cast<std::uint16_t>(std::min(tally->bossHitsThisFrame, 0xFFFF)),
            static_cast<std::uint16_t>(std::min(tally->playerHitsThisFrame, 0xFFFF))});
    }
    ++session->frame;
    if (draw) DrawCurrentFrame(session);
}

// Runs the recorded input from frame 0 to `frame` without drawing.
void RunRecordedTo(LabSession* session, int frame) {
    while (session->frame < frame) {
        RunFrame(session, session->input[static_cast<std::size_t>(session->frame)], false);
    }
}

}  // namespace

LabSession* SessionOpen(const std::string& bossPath, std::string* error) {
    error->clear();
    BossLibrary* library = BossLibraryLoad(bossPath, error);
    if (!library) return nullptr;
    return SessionOpenLibrary(library, bossPath, error);
}

LabSession* SessionOpenLibrary(BossLibrary* library, const std::string& bossPath, std::string* error) {
    error->clear();
    auto* session = new LabSession{};
    session->bossPath = bossPath;
    session->images.bossDirectory = DirectoryOf(bossPath);
    session->input.reserve(kReservedFrames);
    session->hits.reserve(kReservedFrames);
    if (!StartFrom(session, library, error)) {
        delete session;
        return nullptr;
    }
    return session;
}

void SessionClose(LabSession* session) {
    if (!session) return;
    DropSimulation(session);
    KitFeedPad(-1);
    delete session;
}

void SessionStep(LabSession* session, std::uint8_t pad, bool draw) {
    if (static_cast<std::size_t>(session->frame) < session->input.size()) {
        session->input.resize(static_cast<std::size_t>(session->frame));
    }
    session->input.push_back(pad & 0x3F);
    RunFrame(session, session->input.back(), draw);
}

void SessionAdvance(LabSession* session, std::uint8_t pad) {
    RunFrame(session, static_cast<std::uint8_t>(pad & 0x3F), false, false);
}

void SessionDraw(LabSession* session) { DrawCurrentFrame(session); }

void SessionStepRecorded(LabSession* session, bool draw) {
    if (static_cast<std::size_t>(session->frame) >= session->input.size()) return;
    RunFrame(session, session->input[static_cast<std::size_t>(session->frame)], draw);
}

bool SessionRestart(LabSession* session, std::string* error) {
    error->clear();
    BossLibrary* fresh = BossLibraryReload(session->library, error);
    if (!fresh || !StartFrom(session, fresh, error)) return false;
    session->input.clear();
    return true;
}

bool SessionSeek(LabSession* session, int frame, std::string* error) {
    error->clear();
    if (frame < 0 || static_cast<std::size_t>(frame) > session->input.size()) {
        *error = "frame " + std::to_string(frame) + " is outside the recorded input (0 to " +
                 std::to_string(session->input.size()) + ")";
        return false;
    }
    BossLibrary* fresh = BossLibraryReload(session->library, error);
    if (!fresh || !StartFrom(session, fresh, error)) return false;
    RunRecordedTo(session, frame);
    DrawCurrentFrame(session);
    return true;
}

bool SessionReload(LabSession* session, SessionReloadReport* report, std::string* error) {
    error->clear();
    const auto start = std::chrono::steady_clock::now();
    const int target = session->frame;
    BossLibrary* library = BossLibraryLoad(session->bossPath, error);
    if (!library) return false;
    if (!StartFrom(session, library, error)) {
        // Making the new boss reset the bench's per-run state, so the running
        // plug-in is brought back to this frame from a fresh copy of itself.
        std::string restoreError;
        BossLibrary* again = BossLibraryReload(session->library, &restoreError);
        if (again && StartFrom(session, again, &restoreError)) {
            RunRecordedTo(session, target);
            DrawCurrentFrame(session);
        }
        return false;
    }
    RunRecordedTo(session, target);
    DrawCurrentFrame(session);
    if (report) {
        report->framesRerun = target;
        report->milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
    }
    return true;
}

bool SessionSetInput(LabSession* session, const std::vector<std::uint8_t>& input,
                     std::string* error) {
    if (session->frame != 0) {
        *error = "the input can only be set on a session at frame 0";
        return false;
    }
    session->input = input;
    for (std::uint8_t& pad : session->input) pad &= 0x3F;
    if (session->input.capacity() < kReservedFrames) session->input.reserve(kReservedFrames);
    if (session->hits.capacity() < session->input.size()) session->hits.reserve(session->input.size());
    return true;
}

int SessionFrame(const LabSession* session) { return session->frame; }
const std::vector<std::uint8_t>& SessionInput(const LabSession* session) { return session->input; }
const Simulation* SessionSimulation(const LabSession* session) { return session->simulation; }
const SessionFrameStats& SessionLastFrameStats(const LabSession* session) { return session->last; }
const std::vector<SessionFrameHits>& SessionHits(const LabSession* session) { return session->hits; }
const BossLibrary* SessionBossLibrary(const LabSession* session) { return session->library; }
const std::string& SessionBossPath(const LabSession* session) { return session->bossPath; }
const std::string& SessionBossImagePath(const LabSession* session) {
    return session->images.bossImageRequest;
}
const std::string& SessionBossShotImagePath(const LabSession* session) {
    return session->images.bossShotImageRequest;
}
const std::string& SessionBossImageFailure(const LabSession* session) {
    return session->images.bossImageFailure;
}
const std::string& SessionBossShotImageFailure(const LabSession* session) {
    return session->images.bossShotImageFailure;
}
