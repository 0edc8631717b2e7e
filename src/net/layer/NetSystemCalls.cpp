// The network layer's system-call table, filled with the POSIX functions.
#include "net/layer/NetSystemCalls.h"

#include <sys/eventfd.h>

namespace {

const NetSystemCalls kPosix = {
    ::socket,
    ::connect,
    ::accept4,
    ::send,
    ::recv,
    ::getsockopt,
    ::poll,
    ::eventfd,
    ::getaddrinfo,
    ::freeaddrinfo,
};

NetSystemCalls g_calls = kPosix;

}

NetSystemCalls& netSystemCalls()
{
    return g_calls;
}

const NetSystemCalls& posixNetSystemCalls()
{
    return kPosix;
}
