// The operating system's services the bench uses besides the window: dynamic
// libraries, folders and the one line a failed start reports. Paths and
// text are UTF-8 everywhere; on Windows the kit speaks UTF-16 to the
// system, so any file name works. One file per platform implements each
// group (library_*.cpp, process_*.cpp).
#pragma once

#include <string>

// ---- dynamic libraries ----------------------------------------------------

// Loads the library at `path` as the system's loader finds it (its default
// search order, no special flags; the library's own start-up code runs).
// Returns null and the loader's reason in `why` when nothing was loaded.
void* KitLoadLibrary(const std::string& path, std::string* why);

// The address an exported name stands for in `library`, or null.
void* KitFindExport(void* library, const char* name);

void KitReleaseLibrary(void* library);

// The file of the library (or program) whose code holds `address`; "" when
// no loaded file does.
std::string KitLibraryFileHolding(const void* address);

// 1 when `address` lies in `library` (as loaded by KitLoadLibrary), 0 when
// it lies in another loaded file, -1 when the system cannot tell.
int KitLibraryHolds(void* library, const void* address);

// ---- the command line ------------------------------------------------------

// Where the system hands a program its command line as one text (Windows),
// the text after the program's name: the name, quoted or not, and the
// characters of code 1 to 32 after it taken off, the rest verbatim. False
// where a program is handed a list of arguments instead.
bool KitCommandLineText(std::string* afterName);

// ---- folders --------------------------------------------------------------

// The separator the system writes between a folder and a name: '/' or '\'.
char KitPathSeparator();

// The folder current at the call, however long; "." when it cannot be told,
// which still names the same folder.
std::string KitCurrentDirectory();

// The folder the running program's own file lies in, without a separator at
// the end.
std::string KitProgramDirectory();

// ---- reporting -----------------------------------------------------------

// Call first thing: on Windows a desktop program started from a console
// window writes its stderr to that window (none of its own is made). Does
// nothing elsewhere.
void KitUseParentConsole();

// One line (no line break) saying why the program cannot go on: on stderr,
// or on Windows, for a program with neither stderr nor a console, in a
// message box.
void KitReportFailure(const std::string& line);
