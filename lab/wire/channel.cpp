#include "lab/wire/channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kMaxFdsPerMessage = 4;
constexpr int kMaxParts = 8;
constexpr std::size_t kChunk = 256 * 1024;

bool SendAll(int fd, msghdr* message) {
    for (;;) {
        const ssize_t sent = sendmsg(fd, message, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                // The lab's end may be non-blocking; wait for room.
                pollfd p{fd, POLLOUT, 0};
                poll(&p, 1, 100);
                continue;
            }
            return false;
        }
        // Descriptors went with the first bytes; the rest goes without them.
        message->msg_control = nullptr;
        message->msg_controllen = 0;
        std::size_t left = static_cast<std::size_t>(sent);
        while (message->msg_iovlen > 0 && left >= message->msg_iov[0].iov_len) {
            left -= message->msg_iov[0].iov_len;
            ++message->msg_iov;
            --message->msg_iovlen;
        }
        if (message->msg_iovlen == 0) return true;
        message->msg_iov[0].iov_base = static_cast<char*>(message->msg_iov[0].iov_base) + left;
        message->msg_iov[0].iov_len -= left;
    }
}

bool Send(int fd, HostMessage type, const HostPayloadPart* parts, int partCount, const int* fds,
          int fdCount) {
    HostMessageHeader header{type, 0};
    iovec io[1 + kMaxParts];
    io[0] = iovec{&header, sizeof header};
    int n = 1;
    for (int i = 0; i < partCount && i < kMaxParts; ++i) {
        if (parts[i].size == 0) continue;
        io[n++] = iovec{const_cast<void*>(parts[i].data), parts[i].size};
        header.size += static_cast<std::uint32_t>(parts[i].size);
    }
    msghdr message{};
    message.msg_iov = io;
    message.msg_iovlen = static_cast<std::size_t>(n);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFdsPerMessage)];
    if (fdCount > 0) {
        std::memset(control, 0, sizeof control);
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(sizeof(int) * static_cast<std::size_t>(fdCount));
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * static_cast<std::size_t>(fdCount));
        std::memcpy(CMSG_DATA(c), fds, sizeof(int) * static_cast<std::size_t>(fdCount));
    }
    return SendAll(fd, &message);
}

// One recvmsg into the inbox; returns bytes read, 0 at the end, -1 when
// nothing was there (EAGAIN) or on an error.
ssize_t ReceiveOnce(int fd, HostInbox* inbox, int flags) {
    // Taken messages make room at the front; a message larger than the room
    // grows it.
    if (inbox->start == inbox->end) {
        inbox->start = inbox->end = 0;
    } else if (inbox->start > 0 && inbox->bytes.size() - inbox->end < kChunk) {
        std::memmove(inbox->bytes.data(), inbox->bytes.data() + inbox->start, inbox->end - inbox->start);
        inbox->end -= inbox->start;
        inbox->start = 0;
    }
    if (inbox->bytes.size() - inbox->end < kChunk) inbox->bytes.resize(inbox->end + kChunk);
    iovec io{inbox->bytes.data() + inbox->end, inbox->bytes.size() - inbox->end};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFdsPerMessage)];
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do {
        got = recvmsg(fd, &message, flags | MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return got;
    inbox->end += static_cast<std::size_t>(got);
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int received;
            std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
            inbox->fds.push_back(received);
        }
    }
    return got;
}

bool HasWholeMessage(const HostInbox& inbox) {
    const std::size_t available = inbox.end - inbox.start;
    if (available < sizeof(HostMessageHeader)) return false;
    HostMessageHeader header;
    std::memcpy(&header, inbox.bytes.data() + inbox.start, sizeof header);
    return header.size > kHostMaxPayload || available - sizeof header >= header.size;
}

}  // namespace

bool SendHostMessage(int fd, HostMessage type, const HostPayloadPart* parts, int partCount) {
    return Send(fd, type, parts, partCount, nullptr, 0);
}

bool SendHostMessage(int fd, HostMessage type, const void* data, std::size_t size) {
    const HostPayloadPart part{data, size};
    return Send(fd, type, &part, 1, nullptr, 0);
}

bool SendHostMessageWithFds(int fd, HostMessage type, const void* data, std::size_t size,
                            const int* fds, int fdCount) {
    const HostPayloadPart part{data, size};
    return Send(fd, type, &part, 1, fds, fdCount > kMaxFdsPerMessage ? kMaxFdsPerMessage : fdCount);
}

void HoldHostMessage(std::string* held, HostMessage type, const HostPayloadPart* parts, int partCount) {
    HostMessageHeader header{type, 0};
    for (int i = 0; i < partCount && i < kMaxParts; ++i) header.size += static_cast<std::uint32_t>(parts[i].size);
    held->append(reinterpret_cast<const char*>(&header), sizeof header);
    for (int i = 0; i < partCount && i < kMaxParts; ++i) {
        if (parts[i].size > 0) held->append(static_cast<const char*>(parts[i].data), parts[i].size);
    }
}

bool SendHeldHostMessages(int fd, std::string* held) {
    if (held->empty()) return true;
    iovec io{held->data(), held->size()};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    const bool sent = SendAll(fd, &message);
    held->clear();
    return sent;
}

bool ReadHostInbox(int fd, HostInbox* inbox) {
    if (inbox->closed) return false;
    for (;;) {
        const ssize_t got = ReceiveOnce(fd, inbox, MSG_DONTWAIT);
        if (got > 0) continue;
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            inbox->closed = true;
            return false;
        }
        return true;
    }
}

bool WaitHostInbox(int fd, HostInbox* inbox) {
    while (!HasWholeMessage(*inbox)) {
        if (inbox->closed) return false;
        const ssize_t got = ReceiveOnce(fd, inbox, 0);
        if (got <= 0) {
            inbox->closed = true;
            return HasWholeMessage(*inbox);
        }
    }
    return true;
}

bool TakeHostMessage(HostInbox* inbox, HostMessageHeader* header, const char** payload) {
    if (!HasWholeMessage(*inbox)) return false;
    std::memcpy(header, inbox->bytes.data() + inbox->start, sizeof *header);
    if (header->size > kHostMaxPayload) {
        // A stream that lost its framing cannot be trusted again.
        inbox->closed = true;
        inbox->start = inbox->end;
        return false;
    }
    *payload = inbox->bytes.data() + inbox->start + sizeof *header;
    inbox->start += sizeof *header + header->size;
    return true;
}

int TakeHostFd(HostInbox* inbox) {
    if (inbox->fds.empty()) return -1;
    const int fd = inbox->fds.front();
    inbox->fds.pop_front();
    return fd;
}

void ClearHostInbox(HostInbox* inbox) {
    for (int fd : inbox->fds) close(fd);
    inbox->fds.clear();
    inbox->start = inbox->end = 0;
}
