#include "app/version_request.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

bool AsksForVersion(const std::string& commandLine) {
    // Nothing of that name here, not even a dangling link.
    std::error_code error;
    return commandLine == "--version" &&
           !std::filesystem::exists(std::filesystem::symlink_status(commandLine, error));
}

void PrintVersion() { std::printf("veldrake %s\n", VELDRAKE_VERSION); }
