#pragma once
// One message per connection to a local (AF_UNIX stream) socket.

#include <cstddef>
#include <string>

enum class LocalSendStatus { Sent, NoServer, Busy, WriteError, PathTooLong };

struct LocalSendResult {
    LocalSendStatus status = LocalSendStatus::Sent;
    int err = 0;  // errno for NoServer and WriteError
};

// Connects to the socket at path, writes count bytes and closes.  A full
// listen backlog is retried with short sleeps until busyLimitMs has passed in
// total; no server answers at once.  Never raises SIGPIPE; callable from any
// thread, needs no event loop.
LocalSendResult sendLocalMessage(const std::string& path, const void* bytes, std::size_t count,
                                 int busyLimitMs);
