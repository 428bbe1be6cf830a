#include "app/version_request.h"

#include <sys/stat.h>

#include <cstdio>

bool AsksForVersion(const std::string& commandLine) {
    struct stat info {};
    return commandLine == "--version" && lstat(commandLine.c_str(), &info) != 0;
}

void PrintVersion() { std::printf("veldrake %s\n", VELDRAKE_VERSION); }
