// A small reader and writer of INI ("private profile") files: [Section]
// headers and key=value lines, names matched without regard to case.
#pragma once

// A settings file holds a handful of lines. A file larger than this is
// neither read (the reads give their fallback) nor written (writes fail), so
// a stray huge or sparse file can neither exhaust memory nor fill the disk.
constexpr long long kProfileMaxBytes = 1 << 20;

// True when `path` names a regular file larger than kProfileMaxBytes, so the
// caller can say once why its values are the defaults.
bool ProfileIsTooLarge(const char* path);

// The key's value as an integer: optional blanks, an optional sign, then the
// leading decimal digits ("12abc" is 12; empty or "yes" is 0). Returns
// `fallback` when the file, the section or the key is missing.
int ProfileReadInt(const char* path, const char* section, const char* key, int fallback);

// The key's value as text, without blanks at either end, or `fallback` when
// the file, the section or the key is missing. Copies at most outSize - 1
// bytes and a terminating NUL into `out`; returns the full length, so a
// result of outSize or more means the value was cut.
int ProfileReadString(const char* path, const char* section, const char* key, const char* fallback,
                      char* out, int outSize);

// Sets the key's value, keeping every other line and byte of the file. The
// value is written without blanks at either end, as it reads back; writing
// the value the key already has leaves the file untouched. A missing key is
// added at the end of its section, a missing section at the end of the file,
// a missing file is created. The new contents replace the old file in one
// step, so a crash or a full disk never leaves it half written. Returns 0 on
// success, -1 when the file could not be written (then it is left exactly as
// it was): unwritable, not a regular file, too large, or sparse.
int ProfileWriteString(const char* path, const char* section, const char* key, const char* value);
