// The six images of a fight in the plug-in host. Loading is the bench's
// order (the plug-in asked for each path right before its load), but a file
// already loaded and unchanged is not decoded again: restarts and seeks are
// frequent and the kit keeps every image it loaded until it ends.
#pragma once

#include <ctime>
#include <string>
#include <vector>

struct GraphicTable;

struct FightImage {
    std::string path;  // as found on disk
    std::time_t modified;
    long long size;
    int handle;
};

struct FightImageCache {
    std::string bossDirectory;  // a boss's relative paths are tried here too
    std::vector<FightImage> loaded;
    // What the plug-in asked for at the last load ("" for a null path).
    std::string bossImageRequest;
    std::string bossShotImageRequest;
    // Why each of the two did not load at the last load, as the kit says it
    // ("missing", "damaged PNG: ..."); "" when it loaded.
    std::string bossImageFailure;
    std::string bossShotImageFailure;
};

// Fills the six slots. The bench's own four come from Image/ in the working
// directory or, failing that, beside the lab's executable; the boss's two
// from its paths relative to the working directory or, failing that, to the
// boss file's folder. A missing image leaves -1, as in the bench.
void LoadFightGraphics(FightImageCache* cache, GraphicTable* table);
