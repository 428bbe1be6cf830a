// `new`: a boss project of one's own, made from the installed boss template.
#pragma once

#include <string>

struct NewOptions {
    std::string directory;
    std::string name;  // empty: the folder's own name
};

// The template the lab was installed with: <datadir>/veldrake/boss-template
// found from the lab's own folder, or the source tree's when the lab runs
// from the build folder it was built in. Empty when neither is there.
std::string BossTemplateDirectory();

int NewCommand(const NewOptions& options);
