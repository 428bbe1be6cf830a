// `veldrake --version`, without taking a start-up module's name away.
#pragma once

#include <string>

// Whether a command line whose start-up module did not load asked for the
// version instead: the whole text is "--version" and no file of that name
// lies in the working directory. A module that loads always runs the bench,
// whatever its name.
bool AsksForVersion(const std::string& commandLine);

// "veldrake <version>" on stdout.
void PrintVersion();
