#pragma once
// The server end of one status pipe: a listening AF_UNIX stream socket whose
// accepted connections each carry one message.

#include <string>
#include <sys/types.h>

enum class PipeCreateStatus { Created, Failed, InUse };

struct PipeCreateResult {
    PipeCreateStatus status = PipeCreateStatus::Created;
    std::string error;  // for Failed and InUse

    bool ok() const { return status == PipeCreateStatus::Created; }
};

class CPipeServerEnd {
public:
    static constexpr int kBacklog = 64;

    explicit CPipeServerEnd(std::string path);
    // Closes both sockets and removes the socket file while it is still ours.
    ~CPipeServerEnd();
    CPipeServerEnd(const CPipeServerEnd&) = delete;
    CPipeServerEnd& operator=(const CPipeServerEnd&) = delete;

    // Binds and listens.  A socket file nobody listens on is replaced; one
    // with a live listener means another server runs (InUse).
    PipeCreateResult create();
    // Accepts the next queued connection (non-blocking, close-on-exec):
    // its descriptor, or -1 with errno (EAGAIN when none is queued).
    int connect();
    // Closes the current connection.
    void reconnect();

    int getHandle() const { return m_listen; }
    int connection() const { return m_conn; }
    const std::string& pipeName() const { return m_pipeName; }

private:
    PipeCreateResult failed(PipeCreateStatus status, const std::string& why);

    std::string m_pipeName;
    int m_listen = -1;
    int m_conn = -1;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
};

// True when the peer of a connected AF_UNIX socket runs as uid expected;
// actual (when given) receives the peer's uid, or -1 when it is unknown.
bool peerUidAllowed(int fd, uid_t expected, uid_t* actual = nullptr);
