// A stand-in for a plug-in host of another build of veldrake-lab: started
// as the lab starts its hosts, it says hello in a way this lab must refuse
// (FOREIGN_HOST_HELLO: "newer", a protocol version past this lab's; "short",
// a hello cut before its version), then waits for the lab to let it go.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "lab/wire/channel.h"
#include "lab/wire/host_command_line.h"
#include "lab/wire/protocol.h"

int main(int argc, char** argv) {
    PluginHostArguments arguments;
    if (!ParsePluginHostCommandLine(argc, argv, &arguments)) return 2;
    const char* kind = std::getenv("FOREIGN_HOST_HELLO");
    HostHello hello{};
    hello.version = kHostProtocolVersion + 1;
    hello.loaded = 1;
    hello.pid = getpid();
    const char texts[6] = {};
    const bool cut = kind != nullptr && std::strcmp(kind, "short") == 0;
    const HostPayloadPart parts[] = {{&hello, cut ? 2 : sizeof hello}, {texts, cut ? 0 : sizeof texts}};
    if (!SendHostMessage(arguments.channel, HostMessage::kHello, parts, 2)) return 3;
    char byte;
    while (read(arguments.channel, &byte, 1) > 0) {
    }
    return 0;
}
