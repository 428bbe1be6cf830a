#include "lab/host/plugin_host.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/kit.h"
#include "lab/debug/memory_reader.h"
#include "lab/debug/watch_slot.h"
#include "lab/engine/boss_library.h"
#include "lab/engine/state_values.h"
#include "lab/host/boss_dispatch.h"
#include "lab/host/exit_hook.h"
#include "lab/host/host_fight.h"
#include "lab/host/host_guard.h"
#include "lab/host/lost_shots.h"
#include "lab/host/slot_check.h"
#include "lab/wire/channel.h"
#include "lab/wire/frame_stats_message.h"
#include "lab/wire/heatmap_message.h"
#include "lab/wire/protocol.h"
#include "lab/wire/shared_memory.h"
#include "sim/null_shots.h"
#include "sim/simulation.h"

namespace {

// What the host is. A fork changes its channel and control block and
// keeps everything else, the plug-in's state above all.
struct HostState {
    int channel = -1;
    SharedMapping control{-1, nullptr, 0};
    SharedMapping scene{-1, nullptr, 0};
    int labPid = 0;
    HostFight* fight = nullptr;
    LostShots lostShots;
    Heatmap heatmap;
    // The ring behind the scene's trails: frame `trailNext - 1` is the newest.
    std::vector<std::int16_t> trailRing = std::vector<std::int16_t>(
        static_cast<std::size_t>(kTrailFrames) * (kTrailShots + 1) * 2, kTrailGone);
    std::vector<int> trailCounts = std::vector<int>(kTrailFrames, 0);  // shots noted in each row
    int trailNext = 0;
    int trailHeld = 0;
    StateValues values;
    HostInbox inbox;
    // Quiet checkpoints (hashes that matched, no values) waiting to go to
    // the lab together; see HoldCheckpoint.
    std::string held;
    bool freshFork = false;  // this process is a fork just made: leave any run at once
};

HostState g_host;

std::uint64_t LoadBias(const BossLibrary* library);

// The records the bench holds, where the lab's Watch finds them: `boss` and
// `player` read through this table (WatchBases::records).
std::uint64_t g_records[2];

WatchBases Bases() {
    return WatchBases{LoadBias(HostFightBossLibrary(g_host.fight)), reinterpret_cast<std::uint64_t>(g_records)};
}

// Checkpoints whose hashes matched and that carry no values are held and go
// to the lab together, at the next progress tick (every 100 ms of a long
// run), when 48 KB have gathered, or before anything else the host sends:
// one wake-up of the lab instead of one every 60 frames, which cost a
// ten-minute `verify` a fifth of its time. The order of messages is kept.
// A crash loses the held hashes, never the session's input.
constexpr std::size_t kHeldBytes = 48 * 1024;

void SendHeld() { SendHeldHostMessages(g_host.channel, &g_host.held); }

bool SendToLab(HostMessage type, const HostPayloadPart* parts, int partCount) {
    SendHeld();
    return SendHostMessage(g_host.channel, type, parts, partCount);
}

bool SendToLab(HostMessage type, const void* data = nullptr, std::size_t size = 0) {
    SendHeld();
    return SendHostMessage(g_host.channel, type, data, size);
}

bool SendToLabWithFds(HostMessage type, const void* data, std::size_t size, const int* fds, int fdCount) {
    SendHeld();
    return SendHostMessageWithFds(g_host.channel, type, data, size, fds, fdCount);
}

HostControl* Control() { return ControlOf(g_host.control); }

void SetActivity(HostActivity activity) {
    Control()->activity.store(static_cast<std::int32_t>(activity), std::memory_order_relaxed);
}

// ---- the observer of the six exports ---------------------------------------

void OnExportBegin(int exportIndex) {
    HostControl* control = Control();
    control->exportIndex.store(exportIndex, std::memory_order_relaxed);
    control->activity.store(static_cast<std::int32_t>(HostActivity::kExport), std::memory_order_relaxed);
    control->busySinceNs.store(MonotonicNowNs(), std::memory_order_release);
}

void OnExportEnd(int exportIndex, const Boss* boss) {
    HostControl* control = Control();
    control->busySinceNs.store(0, std::memory_order_release);
    control->exportIndex.store(-1, std::memory_order_relaxed);
    if (exportIndex == 4 && boss != nullptr) {
        control->bossShots.store(reinterpret_cast<std::uint64_t>(boss->shots), std::memory_order_relaxed);
        control->bossShotCount.store(boss->shotCount, std::memory_order_relaxed);
    }
    const bool loading = exportIndex <= 2;
    control->activity.store(
        static_cast<std::int32_t>(loading ? HostActivity::kLoading : HostActivity::kFrameWalk),
        std::memory_order_relaxed);
}

const BossDispatchObserver kObserver{OnExportBegin, OnExportEnd};

// ---- start ------------------------------------------------------------------

std::uint64_t LoadBias(const BossLibrary* library) {
    link_map* map = nullptr;
    if (library == nullptr || dlinfo(library->handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        return 0;
    }
    return static_cast<std::uint64_t>(map->l_addr);
}

void InitControl(HostControl* control) {
    std::memset(static_cast<void*>(control), 0, sizeof *control);
    control->magic = kHostControlMagic;
    control->pid = getpid();
    control->exportIndex.store(-1);
}

// The texts of kHello and kFacts: NUL-terminated strings one after another.
std::string Texts(std::initializer_list<std::string> texts) {
    std::string out;
    for (const std::string& text : texts) {
        out += text;
        out.push_back('\0');
    }
    return out;
}

void SendHello(const PluginHostArguments& arguments, const std::string& error, int failedAt) {
    HostHello hello{};
    hello.version = kHostProtocolVersion;
    hello.failedAt = failedAt;
    hello.pid = getpid();
    std::string texts;
    if (g_host.fight != nullptr) {
        hello.loaded = 1;
        hello.loadBias = LoadBias(HostFightBossLibrary(g_host.fight));
        const Simulation* simulation = HostFightSimulation(g_host.fight);
        g_records[0] = reinterpret_cast<std::uint64_t>(SimulationBoss(simulation));
        g_records[1] = reinterpret_cast<std::uint64_t>(SimulationPlayer(simulation));
        hello.records = reinterpret_cast<std::uint64_t>(g_records);
        const GraphicTable* table = SimulationGraphics(HostFightSimulation(g_host.fight));
        hello.bossImageLoaded = table->boss != -1;
        hello.bossShotImageLoaded = table->bossShot != -1;
        texts = Texts({"", HostFightBossImagePath(g_host.fight), HostFightBossShotImagePath(g_host.fight),
                       BossSlotProblem(HostFightSimulation(g_host.fight)), HostFightBossImageFailure(g_host.fight),
                       HostFightBossShotImageFailure(g_host.fight)});
    } else {
        texts = Texts({error.empty() ? arguments.bossPath + ": the boss could not be made" : error, "", "", "", "", ""});
    }
    const HostPayloadPart parts[] = {{&hello, sizeof hello}, {texts.data(), texts.size()}};
    SendToLab(HostMessage::kHello, parts, 2);
}

// ---- frames -------------------------------------------------------------------

// Copies the records of the frame on screen into the scene, so the lab's
// inspector and hit-box layer see them. Bounded by the scene's room.
void PublishRecords() {
    SetActivity(HostActivity::kCopying);
    HostScene* scene = SceneOf(g_host.scene);
    const Simulation* simulation = HostFightSimulation(g_host.fight);
    const Player* player = SimulationPlayer(simulation);
    const Boss* boss = SimulationBoss(simulation);
    scene->player = *player;
    scene->boss = *boss;
    const int playerShots = player->shots != nullptr ? std::max(player->shotCount, 0) : 0;
    scene->playerShotCount = player->shotCount;
    scene->playerShotsCopied = std::min(playerShots, kSceneMaxPlayerShots);
    std::copy_n(player->shots, scene->playerShotsCopied, scene->playerShots);
    const int bossShots = boss->shots != nullptr ? std::max(boss->shotCount, 0) : 0;
    scene->bossShotCount = boss->shotCount;
    scene->bossShotsNull = boss->shots == nullptr;
    scene->bossShotsCopied = std::min(bossShots, kSceneMaxBossShots);
    std::copy_n(boss->shots, scene->bossShotsCopied, scene->bossShots);
    scene->frame = HostFightFrame(g_host.fight);
    SetActivity(HostActivity::kIdle);
}

std::int16_t PixelCentre(int position, int size) {
    const long centre = (static_cast<long>(position) + size / 2) / 1000;
    return static_cast<std::int16_t>(std::clamp<long>(centre, -32000, 32000));
}

// Notes where the player and the boss's shots are after this frame.
void KeepTrail() {
    const Simulation* simulation = HostFightSimulation(g_host.fight);
    std::int16_t* row = g_host.trailRing.data() + static_cast<std::size_t>(g_host.trailNext) * (kTrailShots + 1) * 2;
    const Player* player = SimulationPlayer(simulation);
    row[0] = PixelCentre(player->x, player->width);
    row[1] = PixelCentre(player->y, player->height);
    const Boss* boss = SimulationBoss(simulation);
    // Only the shots the array holds are noted: the rest of the row is
    // read as gone, so a boss with fifty shots costs fifty, not a thousand.
    const int count = boss->shots != nullptr ? std::clamp(boss->shotCount, 0, kTrailShots) : 0;
    for (int i = 0; i < count; ++i) {
        std::int16_t* at = row + (1 + i) * 2;
        if (boss->shots[i].active != 0) {
            at[0] = PixelCentre(boss->shots[i].x, boss->shots[i].width);
            at[1] = PixelCentre(boss->shots[i].y, boss->shots[i].height);
        } else {
            at[0] = at[1] = kTrailGone;
        }
    }
    g_host.trailCounts[static_cast<std::size_t>(g_host.trailNext)] = count;
    g_host.trailNext = (g_host.trailNext + 1) % kTrailFrames;
    g_host.trailHeld = std::min(g_host.trailHeld + 1, kTrailFrames);
}

// The ring into the scene, oldest frame first.
void PublishTrail() {
    HostTrail& trail = SceneOf(g_host.scene)->trail;
    trail.frames = g_host.trailHeld;
    trail.shots = kTrailShots;
    const std::size_t rowValues = static_cast<std::size_t>(kTrailShots + 1) * 2;
    for (int f = 0; f < g_host.trailHeld; ++f) {
        const int ring = (g_host.trailNext - g_host.trailHeld + f + kTrailFrames) % kTrailFrames;
        const int count = g_host.trailCounts[static_cast<std::size_t>(ring)];
        const std::int16_t* from = g_host.trailRing.data() + static_cast<std::size_t>(ring) * rowValues;
        std::memcpy(&trail.points[f][0][0], from, static_cast<std::size_t>(1 + count) * 2 * sizeof(std::int16_t));
        for (int i = count; i < kTrailShots; ++i) trail.points[f][1 + i][0] = trail.points[f][1 + i][1] = kTrailGone;
    }
}

void DrawScene() {
    SetActivity(HostActivity::kDrawing);
    DrawHostFight(g_host.fight);
    PublishRecords();
}

bool SameHashes(const StateHashes& a, const HostCheckpointHashes& b) {
    for (int g = 0; g < kStateGroupCount; ++g) {
        if (a.group[g] != b.group[g]) return false;
    }
    return true;
}

// Returns whether it differs from the expected one.
bool SendCheckpoint(int frame, bool withValues, const HostCheckpointHashes* expected) {
    SetActivity(HostActivity::kCopying);
    TakeStateValues(HostFightSimulation(g_host.fight), &g_host.values);
    const StateHashes hashes = HashStateValues(g_host.values);
    SetActivity(HostActivity::kIdle);
    HostCheckpoint checkpoint{};
    checkpoint.hashes.frame = frame;
    for (int g = 0; g < kStateGroupCount; ++g) checkpoint.hashes.group[g] = hashes.group[g];
    checkpoint.differs = expected != nullptr && !SameHashes(hashes, *expected);
    const bool values = withValues || checkpoint.differs;
    HostPayloadPart parts[1 + kStateGroupCount];
    parts[0] = {&checkpoint, sizeof checkpoint};
    for (int g = 0; g < kStateGroupCount; ++g) {
        const auto& group = g_host.values.groups[g];
        if (values) {
            checkpoint.groupSizes[g] = static_cast<std::int32_t>(group.size());
            checkpoint.valueCount += checkpoint.groupSizes[g];
        }
        parts[1 + g] = {group.data(), values ? group.size() * sizeof(std::int32_t) : 0};
    }
    if (values || checkpoint.differs) {
        SendToLab(HostMessage::kCheckpoint, parts, 1 + kStateGroupCount);
    } else {
        HoldHostMessage(&g_host.held, HostMessage::kCheckpoint, parts, 1 + kStateGroupCount);
        if (g_host.held.size() >= kHeldBytes) SendHeld();
    }
    return checkpoint.differs != 0;
}

bool ForkThisHost(HostMessage answer);

bool Meets(const HostWatchCondition& condition, double value, double old) {
    if (std::isnan(value)) return false;
    switch (condition.compare) {
        case HostCompare::kChanges: return !std::isnan(old) && value != old;
        case HostCompare::kEqual: return value == condition.value;
        case HostCompare::kNotEqual: return value != condition.value;
        case HostCompare::kLess: return value < condition.value;
        case HostCompare::kLessEqual: return value <= condition.value;
        case HostCompare::kGreater: return value > condition.value;
        case HostCompare::kGreaterEqual: return value >= condition.value;
    }
    return false;
}

// The first condition met by the values after a frame, or -1. A comparison
// is met where it becomes true: not on a frame after one where it held
// already, unless it stops while true.
int MetCondition(const std::vector<HostWatchCondition>& conditions, const std::vector<double>& before,
                 const std::vector<double>& after) {
    for (std::size_t c = 0; c < conditions.size(); ++c) {
        const HostWatchCondition& condition = conditions[c];
        if (condition.slot < 0 || static_cast<std::size_t>(condition.slot) >= after.size()) continue;
        const double value = after[static_cast<std::size_t>(condition.slot)];
        const double old = before[static_cast<std::size_t>(condition.slot)];
        if (!Meets(condition, value, old)) continue;
        const bool edge = condition.compare != HostCompare::kChanges && condition.whileTrue == 0;
        if (edge && Meets(condition, old, old)) continue;
        return static_cast<int>(c);
    }
    return -1;
}

HostStop StopAfterFrame(const HostRunRequest& request, const FrameStats& stats) {
    if ((request.flags & kRunStopOnPlayerHit) && stats.hitsOnPlayer > 0) return HostStop::kPlayerHit;
    if ((request.flags & kRunStopOnBossHit) && stats.hitsOnBoss > 0) return HostStop::kBossHit;
    if ((request.flags & kRunStopOnShots) && stats.bossShots > request.stopShots) return HostStop::kShots;
    if ((request.flags & kRunStopOnExportUs) &&
        stats.updateUs + stats.updateShotUs > static_cast<double>(request.stopExportUs)) {
        return HostStop::kExportTime;
    }
    return HostStop::kNone;
}

void RunFrames(const char* payload, std::uint32_t size) {
    HostRunRequest request;
    if (size < sizeof request) std::_Exit(70);
    std::memcpy(&request, payload, sizeof request);
    const std::size_t padBytes = static_cast<std::size_t>(std::max(request.count, 0));
    const std::size_t expectedBytes =
        static_cast<std::size_t>(std::max(request.expectedCount, 0)) * sizeof(HostCheckpointHashes);
    const std::size_t snapshotBytes = static_cast<std::size_t>(std::max(request.snapshotCount, 0)) * sizeof(std::int32_t);
    const std::size_t watchBytes = static_cast<std::size_t>(std::max(request.watchCount, 0)) * sizeof(WatchSlot);
    const std::size_t conditionBytes =
        static_cast<std::size_t>(std::max(request.conditionCount, 0)) * sizeof(HostWatchCondition);
    // A request for another frame than this one is the lab's mistake; going
    // on would put a wrong fight on screen.
    if (size != sizeof request + padBytes + expectedBytes + snapshotBytes + watchBytes + conditionBytes ||
        request.fromFrame != HostFightFrame(g_host.fight)) {
        std::_Exit(70);
    }
    const auto* pads = reinterpret_cast<const std::uint8_t*>(payload + sizeof request);
    std::vector<HostCheckpointHashes> expected(static_cast<std::size_t>(std::max(request.expectedCount, 0)));
    if (expectedBytes > 0) std::memcpy(expected.data(), payload + sizeof request + padBytes, expectedBytes);
    std::vector<std::int32_t> snapshotFrames(static_cast<std::size_t>(std::max(request.snapshotCount, 0)));
    if (snapshotBytes > 0) {
        std::memcpy(snapshotFrames.data(), payload + sizeof request + padBytes + expectedBytes, snapshotBytes);
    }
    const char* afterSnapshots = payload + sizeof request + padBytes + expectedBytes + snapshotBytes;
    std::vector<WatchSlot> watches(static_cast<std::size_t>(std::max(request.watchCount, 0)));
    if (watchBytes > 0) std::memcpy(watches.data(), afterSnapshots, watchBytes);
    std::vector<HostWatchCondition> conditions(static_cast<std::size_t>(std::max(request.conditionCount, 0)));
    if (conditionBytes > 0) std::memcpy(conditions.data(), afterSnapshots + watchBytes, conditionBytes);
    std::vector<double> watchValues;
    watchValues.reserve(padBytes * watches.size());
    // Before the first frame, so "changes" has something to compare with.
    std::vector<double> previous(watches.size());
    const MemoryReader reader = InProcessMemoryReader();
    const WatchBases bases = Bases();
    if (!watches.empty()) ReadWatchSlots(watches.data(), static_cast<int>(watches.size()), bases, reader, previous.data());
    std::vector<double> now(watches.size());
    int stopCondition = -1;
    std::size_t nextExpected = 0;
    std::size_t nextSnapshot = 0;

    HostControl* control = Control();
    std::vector<HostFrameStats> frames;
    frames.reserve(padBytes);
    HostStop stop = HostStop::kNone;
    std::int64_t nextProgressNs = MonotonicNowNs() + 100'000'000;
    const bool values = (request.flags & kRunValues) != 0;
    for (std::size_t i = 0; i < padBytes; ++i) {
        if (control->cancel.exchange(0) != 0) {
            stop = HostStop::kCancelled;
            break;
        }
        SetActivity(HostActivity::kFrameWalk);
        AdvanceHostFight(g_host.fight, pads[i]);
        if ((request.flags & kRunDrawEvery) != 0) {
            SetActivity(HostActivity::kDrawing);
            DrawHostFight(g_host.fight);
        }
        const FrameStats& stats = HostFightLastFrameStats(g_host.fight);
        if ((request.flags & kRunLostShots) != 0) AddLostShotsFrame(&g_host.lostShots, HostFightSimulation(g_host.fight));
        if ((request.flags & kRunTrails) != 0) KeepTrail();
        if ((request.flags & kRunHeatmap) != 0) {
            SetActivity(HostActivity::kCopying);
            AddHeatmapFrame(&g_host.heatmap, HostFightSimulation(g_host.fight), stats.hitsOnPlayer,
                            (request.flags & kRunDrawEvery) != 0 ? SceneOf(g_host.scene)->pixels : nullptr);
        }
        SetActivity(HostActivity::kIdle);
        frames.push_back(FrameStatsToWire(stats));
        const int frame = HostFightFrame(g_host.fight);
        control->frame.store(frame, std::memory_order_release);
        stop = StopAfterFrame(request, stats);
        if (!watches.empty()) {
            SetActivity(HostActivity::kCopying);
            ReadWatchSlots(watches.data(), static_cast<int>(watches.size()), bases, reader, now.data());
            SetActivity(HostActivity::kIdle);
            watchValues.insert(watchValues.end(), now.begin(), now.end());
            if (stop == HostStop::kNone) {
                stopCondition = MetCondition(conditions, previous, now);
                if (stopCondition >= 0) stop = HostStop::kWatch;
            }
            previous.swap(now);
        }
        const bool last = i + 1 == padBytes || stop != HostStop::kNone;

        while (nextExpected < expected.size() && expected[nextExpected].frame < frame) ++nextExpected;
        const HostCheckpointHashes* hoped =
            nextExpected < expected.size() && expected[nextExpected].frame == frame ? &expected[nextExpected]
                                                                                    : nullptr;
        const bool atInterval = request.checkpointInterval > 0 && frame % request.checkpointInterval == 0;
        if (atInterval || hoped != nullptr || (last && (request.flags & kRunCheckpointAtEnd))) {
            if (SendCheckpoint(frame, values, hoped) && (request.flags & kRunStopOnMismatch) != 0 &&
                stop == HostStop::kNone) {
                stop = HostStop::kMismatch;
            }
        }
        while (nextSnapshot < snapshotFrames.size() && snapshotFrames[nextSnapshot] < frame) ++nextSnapshot;
        if (nextSnapshot < snapshotFrames.size() && snapshotFrames[nextSnapshot] == frame) {
            ForkThisHost(HostMessage::kSnapshot);
            // The fork stands still at this frame for the lab to come back
            // to; it has no part in the rest of this run.
            if (g_host.freshFork) return;
        }
        if (stop != HostStop::kNone) break;
        if ((i & 0xFF) == 0xFF) {
            const std::int64_t now = MonotonicNowNs();
            if (now >= nextProgressNs) {
                const HostProgress progress{frame};  // the held checkpoints go first
                SendToLab(HostMessage::kProgress, &progress, sizeof progress);
                nextProgressNs = now + 100'000'000;
            }
        }
    }
    HostRunDone done{};
    if ((request.flags & kRunDraw) != 0) {
        DrawScene();
        if ((request.flags & kRunTrails) != 0) PublishTrail();
        done.drawn = 1;
    }
    done.frame = HostFightFrame(g_host.fight);
    done.framesRun = static_cast<std::int32_t>(frames.size());
    done.stop = stop;
    done.longestFarOutside = g_host.lostShots.longest;
    done.longestFarOutsideShot = g_host.lostShots.longestShot;
    done.stopCondition = stopCondition;
    done.watchCount = static_cast<std::int32_t>(watches.size());
    const HostPayloadPart parts[] = {{&done, sizeof done},
                                     {frames.data(), frames.size() * sizeof(HostFrameStats)},
                                     {watchValues.data(), watchValues.size() * sizeof(double)}};
    SendToLab(HostMessage::kRunDone, parts, 3);
}

// ---- forks --------------------------------------------------------------------

// Becomes the fork: a channel and a control block of its own, and a child of
// the lab (the process in between has gone), ending with the lab.
void BecomeFork(pid_t between, int channel, SharedMapping control) {
    close(g_host.channel);
    ReleaseSharedMapping(&g_host.control);
    g_host.channel = channel;
    g_host.control = control;
    close(g_host.control.fd);
    g_host.control.fd = -1;
    HostControl* c = Control();
    c->pid = getpid();
    SetHostGuardTarget(c, channel);
    ClearHostInbox(&g_host.inbox);
    // The lab takes in orphans (it is their subreaper); once it is the
    // parent, the fork asks to end with it.
    while (getppid() == between) usleep(50);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != g_host.labPid) _exit(0);
    g_host.freshFork = true;
}

bool ForkThisHost(HostMessage answer) {
    // Held checkpoints are this host's to send; a fork must not send them too.
    SendHeld();
    HostForked forked{-1, HostFightFrame(g_host.fight)};
    int sockets[2] = {-1, -1};
    SharedMapping control{-1, nullptr, 0};
    int pidPipe[2] = {-1, -1};
    bool ok = ThreadCount() == 1 &&
              socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) == 0 &&
              CreateSharedMapping("veldrake-host-control", sizeof(HostControl), &control) &&
              pipe2(pidPipe, O_CLOEXEC) == 0;
    if (ok) {
        InitControl(ControlOf(control));
        ControlOf(control)->frame.store(forked.frame);
        ControlOf(control)->bossShots.store(Control()->bossShots.load());
        ControlOf(control)->bossShotCount.store(Control()->bossShotCount.load());
        const pid_t between = fork();
        if (between == 0) {
            // In between: fork once more and go, so the new host's parent
            // becomes the lab, which can then wait for it and read how it ended.
            const pid_t self = getpid();
            const pid_t child = fork();
            if (child == 0) {
                close(pidPipe[0]);
                close(pidPipe[1]);
                close(sockets[0]);
                BecomeFork(self, sockets[1], control);
                return true;
            }
            const ssize_t ignored = write(pidPipe[1], &child, sizeof child);
            (void)ignored;
            _exit(0);
        }
        pid_t child = -1;
        if (between > 0) {
            close(pidPipe[1]);
            pidPipe[1] = -1;
            if (read(pidPipe[0], &child, sizeof child) != sizeof child) child = -1;
            waitpid(between, nullptr, 0);
        }
        forked.pid = child;
        ok = child > 0;
    }
    for (int fd : pidPipe) {
        if (fd >= 0) close(fd);
    }
    if (sockets[1] >= 0) close(sockets[1]);
    const int fds[2] = {sockets[0], control.fd};
    if (ok) {
        SendToLabWithFds(answer, &forked, sizeof forked, fds, 2);
    } else {
        forked.pid = -1;
        SendToLab(answer, &forked, sizeof forked);
    }
    if (sockets[0] >= 0) close(sockets[0]);
    ReleaseSharedMapping(&control);
    return ok;
}

// A scene of its own, from the descriptor that came with kUseScene.
void UseScene() {
    const int fd = TakeHostFd(&g_host.inbox);
    SharedMapping scene{-1, nullptr, 0};
    std::int32_t taken = 0;
    if (fd >= 0 && OpenSharedMapping(fd, sizeof(HostScene), &scene)) {
        close(fd);
        scene.fd = -1;
        ReleaseSharedMapping(&g_host.scene);
        g_host.scene = scene;
        KitUseFrameMemory(SceneOf(g_host.scene)->pixels);
        taken = 1;
    } else if (fd >= 0) {
        close(fd);
    }
    SendToLab(HostMessage::kSceneTaken, &taken, sizeof taken);
}

void SendFacts() {
    HostFacts facts{HostFightFrame(g_host.fight)};
    SetActivity(HostActivity::kCopying);
    const std::string texts = Texts({BossSlotProblem(HostFightSimulation(g_host.fight))});
    SetActivity(HostActivity::kIdle);
    const HostPayloadPart parts[] = {{&facts, sizeof facts}, {texts.data(), texts.size()}};
    SendToLab(HostMessage::kFacts, parts, 2);
}

[[noreturn]] void Quit(int status) {
    Control()->quitting.store(1);
    // No DLL_Destroy: the lab ends hosts all the time (a fork it no longer
    // needs, a rewind), and the plug-in's clean-up is not what it tests.
    std::_Exit(status);
}

void ServeMessages() {
    for (;;) {
        if (!WaitHostInbox(g_host.channel, &g_host.inbox)) Quit(0);
        HostMessageHeader header;
        const char* payload = nullptr;
        while (TakeHostMessage(&g_host.inbox, &header, &payload)) {
            g_host.freshFork = false;
            switch (header.type) {
                case HostMessage::kRun: RunFrames(payload, header.size); break;
                case HostMessage::kFork: ForkThisHost(HostMessage::kForked); break;
                case HostMessage::kQuery: SendFacts(); break;
                case HostMessage::kUseScene: UseScene(); break;
                case HostMessage::kTakeHeatmap: {
                    const std::string bytes = EncodeHeatmap(g_host.heatmap);
                    g_host.heatmap = Heatmap{};
                    SendToLab(HostMessage::kHeatmap, bytes.data(), bytes.size());
                    break;
                }
                case HostMessage::kQuit: Quit(0);
                default: std::_Exit(70);
            }
            // A fork made just now leaves whatever its original was doing
            // and waits for its own messages.
            if (g_host.freshFork) break;
        }
        if (g_host.inbox.closed && !g_host.freshFork) Quit(0);
    }
}

}  // namespace

int RunPluginHost(const PluginHostArguments& arguments) {
    // The host ends with the lab, whatever the lab dies of.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != arguments.labPid) return 0;
    // Ctrl+C reaches the whole process group; the lab decides what it means.
    signal(SIGINT, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    // If memory runs out, a plug-in's runaway allocation should cost its own
    // host, not the lab: the kernel picks the host first.
    if (FILE* adj = std::fopen("/proc/self/oom_score_adj", "w")) {
        std::fputs("1000", adj);
        std::fclose(adj);
    }
    g_host.channel = arguments.channel;
    g_host.labPid = arguments.labPid;
    g_host.held.reserve(kHeldBytes + 64 * 1024);
    if (!OpenSharedMapping(arguments.control, sizeof(HostControl), &g_host.control) ||
        !OpenSharedMapping(arguments.scene, sizeof(HostScene), &g_host.scene)) {
        return 71;
    }
    close(arguments.control);
    g_host.control.fd = -1;
    close(arguments.scene);
    g_host.scene.fd = -1;
    HostControl* control = Control();
    InitControl(control);
    InstallHostGuard(control, arguments.channel);
    SetBossDispatchObserver(&kObserver);
    SetNullShotsReporter([](int) {});

    KitUseHeadless(1);
    KitUseInputDevices(0);
    KitUseWallClock(arguments.wallClock ? 1 : 0);
    KitUseFrameMemory(SceneOf(g_host.scene)->pixels);
    std::string error;
    if (KitStart() != 0) {
        SendHello(arguments, std::string("cannot start the kit headless: ") + KitStartError(), 1);
        return 0;
    }
    KitSelectBackBuffer();

    // Loading runs the plug-in's static constructors; the watchdog sees it.
    SetActivity(HostActivity::kLoading);
    control->busySinceNs.store(MonotonicNowNs());
    BossLibrary* library = LoadBossLibraryFd(arguments.boss, arguments.bossPath, &error);
    control->busySinceNs.store(0);
    close(arguments.boss);
    if (library != nullptr) {
        // From DLL_Create on, an exit() of the plug-in's is told with its stack.
        std::string unhooked;
        RedirectBossExit(library, OnPluginExit, &unhooked);
        g_host.fight = OpenHostFightOnLibrary(library, arguments.bossPath, &error);
    }
    SetActivity(HostActivity::kIdle);
    SendHello(arguments, error, library == nullptr ? 1 : 2);
    if (g_host.fight == nullptr) Quit(0);
    ServeMessages();
    return 0;
}
