// The bits of the kit's input query that the bench acts on.
#pragma once

enum PadState : int {
    PadDown = 0x01,
    PadLeft = 0x02,
    PadRight = 0x04,
    PadUp = 0x08,
    PadFire = 0x10,
    PadSlow = 0x20,
};
