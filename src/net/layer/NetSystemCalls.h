// The system calls of the network layer, reached through one table so that tests can make a call
// fail the way the system would (an unreachable network, a time-out, no descriptors left, a name
// that does not resolve) without real outside routes, name servers or real exhaustion. The table holds the POSIX
// functions; a test replaces an entry while no worker runs and puts it back afterwards.
#pragma once

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

struct NetSystemCalls {
    int (*socket)(int domain, int type, int protocol);
    int (*connect)(int fd, const sockaddr* address, socklen_t length);
    int (*accept4)(int fd, sockaddr* address, socklen_t* length, int flags);
    ssize_t (*send)(int fd, const void* bytes, size_t count, int flags);
    ssize_t (*recv)(int fd, void* bytes, size_t count, int flags);
    int (*getsockopt)(int fd, int level, int name, void* value, socklen_t* length);
    int (*poll)(pollfd* fds, nfds_t count, int timeoutMs);
    int (*eventfd)(unsigned int initial, int flags);
    int (*getaddrinfo)(const char* host, const char* service, const addrinfo* hints, addrinfo** found);
    void (*freeaddrinfo)(addrinfo* found);
};

// The process-wide table.
NetSystemCalls& netSystemCalls();
// The POSIX functions, for restoring entries.
const NetSystemCalls& posixNetSystemCalls();
