// Text between UTF-16, Windows' own, and UTF-8, which everything above the kit
// speaks. Windows file names are sequences of 16-bit units that need not be
// valid UTF-16: a lone surrogate goes to its three-byte UTF-8 form (as WTF-8
// does) and comes back as the same unit, so every name survives the round
// trip unchanged.
#pragma once

#include <string>
#include <string_view>

std::string KitUtf8FromUtf16(std::u16string_view text);

// Bytes that are no UTF-8 each become U+FFFD.
std::u16string KitUtf16FromUtf8(std::string_view text);
