// Messages over a host's socket (lab/wire/protocol.h): sending, with descriptors
// when a fork of a host is handed over, and taking them in, blocking (the
// host) or as they come (the lab, which never waits on a host it did not
// mean to).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "lab/wire/protocol.h"

struct HostPayloadPart {
    const void* data;
    std::size_t size;
};

// Sends one message made of up to eight parts. False when the other side is
// gone (never a SIGPIPE).
bool SendHostMessage(int fd, HostMessage type, const HostPayloadPart* parts, int partCount);
bool SendHostMessage(int fd, HostMessage type, const void* data = nullptr, std::size_t size = 0);
// As above, with descriptors passed along (SCM_RIGHTS).
bool SendHostMessageWithFds(int fd, HostMessage type, const void* data, std::size_t size,
                            const int* fds, int fdCount);

// A message framed as SendHostMessage sends it, added to `held` to go later
// with others in one SendHeldHostMessages.
void HoldHostMessage(std::string* held, HostMessage type, const HostPayloadPart* parts, int partCount);
// Sends the held messages, in order, and empties `held`.
bool SendHeldHostMessages(int fd, std::string* held);

struct HostInbox {
    std::vector<char> bytes;  // room; bytes[start, end) are received, not yet taken
    std::size_t start = 0;    // where the next message begins
    std::size_t end = 0;
    std::deque<int> fds;      // descriptors received, in order
    bool closed = false;      // the other side closed its end (or broke the stream)
};

// Reads whatever has arrived without waiting. False when nothing could be
// read because the peer is gone (then inbox->closed is set).
bool ReadHostInbox(int fd, HostInbox* inbox);

// Reads until at least one whole message is in the inbox, or the peer is
// gone. For the host, which has nothing else to do.
bool WaitHostInbox(int fd, HostInbox* inbox);

// Takes the next whole message out of the inbox: its header and a view of its
// payload (valid until the inbox is read into again). False when none is whole.
bool TakeHostMessage(HostInbox* inbox, HostMessageHeader* header, const char** payload);

// Takes the oldest descriptor received, or -1.
int TakeHostFd(HostInbox* inbox);

// Closes every descriptor still held.
void ClearHostInbox(HostInbox* inbox);
