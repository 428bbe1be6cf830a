// Windows-only helpers of the kit's *_windows.cpp files: UTF-8 paths and text
// as the wide strings Windows takes, and its error codes in words.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

std::wstring KitWide(std::string_view utf8);
std::string KitNarrow(std::wstring_view wide);

// A UTF-8 path as Windows opens it at any length: a path longer than the
// classic 260-character limit becomes its absolute form behind the "\\?\"
// prefix (which takes only '\' as separator; the full form turns '/' into
// '\'). Shorter paths are passed as they are.
std::wstring KitWindowsPath(std::string_view utf8Path);

// FormatMessage's text for the code, without the line break it ends in;
// "error N" when the system has none.
std::string KitWindowsErrorText(DWORD error);

// The full path of a loaded module's file (null: the program), any length.
std::string KitModuleFileName(HMODULE module);
