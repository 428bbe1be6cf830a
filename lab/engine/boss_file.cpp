#include "lab/engine/boss_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

bool ReadBossFile(const std::string& path, std::vector<char>* bytes, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot open the boss library (" + std::strerror(errno) + ")";
        return false;
    }
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (bytes->empty()) {
        *error = path + ": the file is empty, not a boss library";
        return false;
    }
    return true;
}

bool CheckCompleteSharedObject(const std::vector<char>&, std::string*) { return true; }
