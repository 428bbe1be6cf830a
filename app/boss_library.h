// Where the boss's six operations come from. A bench built for Linux is
// linked against the boss library and the system's loader binds the six
// before main runs (boss_linked.cpp). The Windows bench binds them itself
// as it starts, from the DLL beside it, under either compiler's name for
// each (boss_bound.cpp), since DLLs made with GCC and with MSVC name the
// same function differently.
#pragma once

#include <string>

// Binds the six. False, with one line saying which file or which operation
// is missing (without the program's name), when the boss cannot be had.
bool BindBoss(std::string* why);

// The file the six come from, for messages.
std::string BossLibraryFile();

// An address in the boss library's code.
const void* BossLibraryAddress();
