// Turning the bytes of a boss's variable into the Watch's text and number.
#ifndef VELDRAKE_LAB_DEBUG_VALUE_FORMAT_H
#define VELDRAKE_LAB_DEBUG_VALUE_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "lab/debug/debug_info.h"
#include "lab/debug/watch.h"

// Longest summary of a struct or array before it ends in "...".
constexpr std::size_t kSummaryLength = 120;
// Most bytes read for one value: what a summary can show of a large array.
constexpr std::size_t kValueReadLimit = 4096;

// How many bytes to read for a value of `type` (a bit-field: its bytes);
// 0 for what cannot be read (void, functions, unknown sizes).
std::size_t ValueReadSize(const DebugInfo& info, int type, std::uint16_t bitOffset,
                          std::uint16_t bitSize);

// Formats the bytes read for `type` (fewer than its size when it was longer
// than kValueReadLimit) into *value.
void FormatValue(const DebugInfo& info, int type, std::uint16_t bitOffset, std::uint16_t bitSize,
                 std::span<const unsigned char> bytes, WatchValue* value);

#endif
