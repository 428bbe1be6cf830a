// The plug-in host: the process in which a boss plug-in, the simulation and
// the frame's drawing run for the lab. It is the lab's own executable started
// with a hidden first argument; it has no window and no SDL subsystem, only
// the headless kit drawing into the scene the lab shows.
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
bool ParsePluginHostCommandLine(int argc, char** argv, PluginHostArguments* out);

// Runs the host until the lab lets it go; returns the exit status.
int RunPluginHost(const PluginHostArguments& arguments);
