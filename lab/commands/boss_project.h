// A new boss project made from the boss template: the template's files with
// its name replaced by the boss's own, in file names and in the text.
#pragma once

#include <string>

// A C identifier that is no keyword of C or C++: the name goes into the
// project's CMake, its file names and its README.
bool IsBossName(const std::string& name);

// The template's text with its name replaced by `name`: TemplateBoss
// becomes the name, template_boss.cpp <name>.cpp, and the two images
// <lower-case name>.png and <lower-case name>_shot.png.
std::string RenameTemplateText(const std::string& text, const std::string& name);

// Fills `directory` (made with its parents when missing; it may exist only
// as an empty folder) from `templateDirectory`. The files are laid out in a
// hidden folder beside it first and moved into place at once, so a failure
// leaves no half-made project. False with *error's one line otherwise.
bool MakeBossProject(const std::string& templateDirectory, const std::string& directory,
                     const std::string& name, std::string* error);
