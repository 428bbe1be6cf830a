#include "lab/dodge/dodge_picture.h"

#include <algorithm>

#include "lab/dodge/danger.h"
#include "lab/dodge/reach_sweep.h"

namespace {

constexpr std::uint32_t kClosedTint = 0xFF2040;
constexpr std::uint32_t kOpenTint = 0x30E060;
constexpr std::uint32_t kShotOutline = 0xFFE040;
constexpr std::uint32_t kPlayerOutline = 0xFFFFFF;

std::uint32_t Blend(std::uint32_t under, std::uint32_t tint) {
    // Half and half, channel by channel: the frame stays readable beneath.
    const std::uint32_t r = (((under >> 16) & 0xFF) + ((tint >> 16) & 0xFF)) / 2;
    const std::uint32_t g = (((under >> 8) & 0xFF) + ((tint >> 8) & 0xFF)) / 2;
    const std::uint32_t b = ((under & 0xFF) + (tint & 0xFF)) / 2;
    return (r << 16) | (g << 8) | b;
}

void Outline(const HitBox& box, std::uint32_t colour, std::uint32_t* pixels, int width, int height) {
    // Pixels as the bench draws them: milli-pixels divided by 1000.
    const int left = MilliToPixel(box.left);
    const int top = MilliToPixel(box.top);
    const int right = std::max(MilliToPixel(box.right) - 1, left);
    const int bottom = std::max(MilliToPixel(box.bottom) - 1, top);
    auto put = [&](int x, int y) {
        if (x >= 0 && x < width && y >= 0 && y < height) pixels[y * width + x] = colour;
    };
    for (int x = left; x <= right; ++x) {
        put(x, top);
        put(x, bottom);
    }
    for (int y = top; y <= bottom; ++y) {
        put(left, y);
        put(right, y);
    }
}

}  // namespace

DodgePicture PictureOfHit(const PlayerShape& shape, int startX, int startY, int startFrame, const FightTrack& track,
                          int frame) {
    DodgePicture picture;
    picture.frame = frame;
    picture.shape = shape;
    if (TrackHas(track, frame)) {
        const auto i = static_cast<std::size_t>(frame - track.firstFrame);
        picture.player = PlayerHitBox(shape, track.playerX[i], track.playerY[i]);
    }
    const FrameShots shots = TrackShotsAt(track, frame);
    ReachLattice lattice;
    if (!MakeReachLattice(shape, startX, startY, &lattice)) {
        // No lattice to sweep (the player stood outside the playfield): the
        // shots on the player are all there is to show.
        for (std::size_t s = 0; s < shots.count; ++s) {
            if (BoxGap(picture.player, shots.boxes[s]) < 0) picture.closingShots.push_back(shots.boxes[s]);
        }
        return picture;
    }
    const ReachSweep sweep = SweepReach(lattice, startX, startY, startFrame, track, frame - 1, 0);
    ReachBits reached;
    SpreadReach(lattice, SweepSetAt(sweep, track, SweepAliveUntil(sweep)), &reached);
    ReachBits open = reached;
    CloseReach(lattice, shots.boxes, shots.count, 0, &open);
    for (int row = 0; row < lattice.rows; ++row) {
        for (int column = 0; column < lattice.columns; ++column) {
            if (!ReachHas(lattice, reached, column, row)) continue;
            picture.spots.push_back(DodgeSpot{LatticeX(lattice, column), LatticeY(lattice, row),
                                              !ReachHas(lattice, open, column, row)});
        }
    }
    for (std::size_t s = 0; s < shots.count; ++s) {
        if (ShotCloses(lattice, shots.boxes[s], 0, reached)) picture.closingShots.push_back(shots.boxes[s]);
    }
    return picture;
}

DodgePicture PictureOfClearance(const PlayerShape& shape, const ReachLattice& lattice, const ReachBits& room,
                                const FightTrack& track, int frame, int gap) {
    DodgePicture picture;
    picture.frame = frame;
    picture.shape = shape;
    if (!TrackHas(track, frame)) return picture;
    const auto i = static_cast<std::size_t>(frame - track.firstFrame);
    picture.player = PlayerHitBox(shape, track.playerX[i], track.playerY[i]);
    for (int row = 0; row < lattice.rows; ++row) {
        for (int column = 0; column < lattice.columns; ++column) {
            if (ReachHas(lattice, room, column, row)) {
                picture.spots.push_back(DodgeSpot{LatticeX(lattice, column), LatticeY(lattice, row), false});
            }
        }
    }
    const FrameShots shots = TrackShotsAt(track, frame);
    for (std::size_t s = 0; s < shots.count; ++s) {
        if (BoxGap(picture.player, shots.boxes[s]) <= gap) picture.closingShots.push_back(shots.boxes[s]);
    }
    return picture;
}

void DrawDodgePicture(const DodgePicture& picture, std::uint32_t* pixels, int width, int height) {
    // A position is shown at the centre of the player's hit box there; the
    // lattice is two pixels apart, so each takes a 2 by 2 block.
    std::vector<std::uint32_t> tint(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (const DodgeSpot& spot : picture.spots) {
        const HitBox box = PlayerHitBox(picture.shape, spot.x, spot.y);
        const int cx = MilliToPixel(box.left + (box.right - box.left) / 2);
        const int cy = MilliToPixel(box.top + (box.bottom - box.top) / 2);
        for (int y = cy - 1; y <= cy; ++y) {
            for (int x = cx - 1; x <= cx; ++x) {
                if (x < 0 || x >= width || y < 0 || y >= height) continue;
                std::uint32_t& t = tint[static_cast<std::size_t>(y * width + x)];
                // An open position wins its pixel: it is the one worth seeing.
                if (t != kOpenTint) t = spot.closed ? kClosedTint : kOpenTint;
            }
        }
    }
    for (std::size_t i = 0; i < tint.size(); ++i) {
        if (tint[i] != 0) pixels[i] = Blend(pixels[i], tint[i]);
    }
    for (const HitBox& shot : picture.closingShots) Outline(shot, kShotOutline, pixels, width, height);
    Outline(picture.player, kPlayerOutline, pixels, width, height);
}
