// A small reader and writer of INI ("private profile") files: [Section]
// headers and key=value lines, names matched without regard to case.
#pragma once

// The key's value as an integer: optional blanks, an optional sign, then the
// leading decimal digits ("12abc" is 12; empty or "yes" is 0). Returns
// `fallback` when the file, the section or the key is missing.
int ProfileReadInt(const char* path, const char* section, const char* key, int fallback);

// Sets the key's value, keeping every other line and byte of the file. A
// missing key is added at the end of its section, a missing section at the
// end of the file, a missing file is created. The new contents replace the
// old file in one step, so a crash or a full disk never leaves it half
// written. Returns 0 on success, -1 when the file could not be written (then
// it is left exactly as it was).
int ProfileWriteString(const char* path, const char* section, const char* key, const char* value);
