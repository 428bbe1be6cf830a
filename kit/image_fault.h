// Why a decode or a read refused an image, carried up to the load so the lab
// can tell the boss's author.
#pragma once

#include <string>
#include <utility>

#include "kit/kit.h"

struct KitImageFault {
    KitImageFailure kind = KitImageFailure::kNone;
    std::string reason;  // one line, e.g. "damaged PNG: IDAT: incorrect data check"
};

// Records the failure where the caller asked for it (fault may be null) and
// returns false, so a refusal reads `return KitFail(fault, kind, "...");`.
inline bool KitFail(KitImageFault* fault, KitImageFailure kind, std::string reason) {
    if (fault != nullptr) {
        fault->kind = kind;
        fault->reason = std::move(reason);
    }
    return false;
}
