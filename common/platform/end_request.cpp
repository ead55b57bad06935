/*
 * Turns signals into bytes on a socket pair: the handler writes to the first end, the event loop
 * watches and reads the second.
 */
#include "common/platform/end_request.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace velm::platform {

namespace {

int g_endSockets[2] = {-1, -1};

void onEndRequest(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_endSockets[0], &byte, 1);
}

} // namespace

int watchEndRequests()
{
    // A repeated call returns the same descriptor and installs nothing again.
    if (g_endSockets[1] >= 0)
        return g_endSockets[1];
    // The sockets must exist before the handlers are installed, since the handler writes to them.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_endSockets) != 0)
        return -1;
    struct sigaction action = {};
    action.sa_handler = &onEndRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    return g_endSockets[1];
}

void takeEndRequest(int descriptor)
{
    char byte = 0;
    [[maybe_unused]] const ssize_t got = ::read(descriptor, &byte, 1);
}

} // namespace velm::platform
