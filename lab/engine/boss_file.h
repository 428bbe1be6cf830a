// A boss library's file, read and checked before anything loads it: the path
// must hold a regular file of sane size, and its bytes a complete ELF shared
// object for the machine the lab runs on. dlopen on a file still being
// written (a build or a copy in progress) or on a foreign file can crash
// the process or fail with a puzzling message; these checks say plainly
// what is wrong instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The largest boss library the lab takes. A boss plug-in is some hundred KB
// (the sample boss with its debug information: 90 KB); a large boss with
// heavy templates and debug information stays in the tens of MB. The lab
// keeps the bytes in memory and writes a private copy of them for each
// load, so the bound keeps a path to some huge file from costing that much.
constexpr std::uint64_t kMaxBossFileBytes = std::uint64_t{256} << 20;

// Reads the file at `path`: false, with one line in *error naming the path
// (its control characters escaped) and saying why, when it is missing,
// unreadable, not a regular file or over kMaxBossFileBytes. An empty file is
// read as no bytes: CheckCompleteSharedObject says what that means.
bool ReadBossFile(const std::string& path, std::vector<char>* bytes, std::string* error);

// True when `bytes` are a whole ELF shared object for this machine: the ELF
// magic, the class, byte order and machine this lab was built for, ET_DYN,
// the program and section header tables and every section's and PT_LOAD
// segment's bytes inside the file, and a PT_DYNAMIC segment. Otherwise
// false, with the reason in *error as words to follow the file's name: "not
// a complete library (still being written?): ...", "a 32-bit library; the
// lab runs 64-bit x86-64 ones", "a library for AArch64, not for x86-64",
// "an object file (.o), not a shared library", ...
bool CheckCompleteSharedObject(const std::vector<char>& bytes, std::string* error);

// Both: the file read and its bytes checked, every error naming the path.
bool ReadCompleteBossFile(const std::string& path, std::vector<char>* bytes, std::string* error);
