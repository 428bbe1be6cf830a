// How the lab starts a plug-in host: its own executable with a hidden first
// argument, the numbers of the descriptors the host finds its socket, the
// boss's bytes, the scene and its control block at, and the rest of what the
// host needs before its first message.
#pragma once

#include <string>
#include <vector>

// The hidden first argument that makes veldrake-lab a plug-in host.
inline constexpr const char* kPluginHostRole = "--plugin-host";

// What a host is started with. The descriptors are the host's own numbers.
struct PluginHostArguments {
    int channel = -1;  // its end of the socket to the lab
    int boss = -1;     // the boss library's bytes (a sealed memfd)
    int scene = -1;    // the session's HostScene
    int control = -1;  // its HostControl
    int labPid = 0;    // the lab: the host ends with it
    bool wallClock = false;
    std::string bossPath;  // as the author named it, for messages and image paths
};

std::vector<std::string> PluginHostCommandLine(const std::string& program,
                                               const PluginHostArguments& arguments);
// False when the arguments are not a host's (the lab was started as itself).
bool ParsePluginHostCommandLine(int argc, char** argv, PluginHostArguments* out);
