// The few geometric rules the boss needs, written against the records alone:
// a plug-in sees nothing of the bench but the records it is handed. They are
// the bench's own rules (the same hit box, strict overlap, the same
// playfield), worked in 64 bits so that odd coordinates cannot overflow.
#pragma once

#include <cstdint>

#include "boss_plugin.h"

namespace quorvane {

struct Box {
    std::int64_t left;
    std::int64_t top;
    std::int64_t right;
    std::int64_t bottom;
};

// A hitWidth by hitHeight box centred on the sprite; halves truncate toward zero.
template <class E> Box HitBoxOf(const E& e) {
    const std::int64_t x = e.x;
    const std::int64_t y = e.y;
    return Box{x + (std::int64_t{e.width} - e.hitWidth) / 2,
               y + (std::int64_t{e.height} - e.hitHeight) / 2,
               x + (std::int64_t{e.width} + e.hitWidth) / 2,
               y + (std::int64_t{e.height} + e.hitHeight) / 2};
}

// Boxes that only touch along an edge do not overlap.
inline bool Overlaps(const Box& a, const Box& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The whole sprite lies beyond one edge of the playfield.
template <class E> bool IsWhollyOutsideField(const E& e) {
    return std::int64_t{e.x} + e.width < kPlayfieldLeft || std::int64_t{e.y} + e.height < kPlayfieldTop ||
           e.x > kPlayfieldRight || e.y > kPlayfieldBottom;
}

template <class E> int CentreX(const E& e) { return e.x + e.width / 2; }
template <class E> int CentreY(const E& e) { return e.y + e.height / 2; }

}  // namespace quorvane
