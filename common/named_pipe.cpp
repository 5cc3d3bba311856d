/*
 * Sends short status texts to a local socket and returns 0 or -1, with the cause going to the
 * trace. The constructor fixes the socket path once. sendTagged joins tag and text, sendMessage
 * cuts and terminates the result, and send does the transfer.
 */
#include "common/named_pipe.h"

#include <algorithm>
#include <cerrno>

#include "common/trace_log.h"
#include "common/utf8_cut.h"
#include "platform/local_socket.h"
#include "platform/runtime_dir.h"

CNamedPipe::CNamedPipe(const std::string& name)
{
    const DirResult dir = pipeDir();
    if (!dir.ok()) {
        // The bare name remains for traces; the stored error makes each later send return -1
        // before a socket is tried.
        m_dirError = dir.error;
        m_pipeName = name;
        g_traceLog.printf("CNamedPipe: no pipe directory: %s\n", dir.error.c_str());
        return;
    }
    m_pipeName = dir.path + "/" + name;
}

int CNamedPipe::send(const void* bytes, std::size_t count)
{
    if (!m_dirError.empty())
        return -1;
    // busyLimitMs is public, so it is bounded here: 20000 becomes 10000 and -5 becomes 0.
    const int limit = std::clamp(busyLimitMs, 0, kBusyLimitMs);
    const LocalSendResult r = sendLocalMessage(m_pipeName, bytes, count, limit);
    switch (r.status) {
    case LocalSendStatus::Sent:
        return 0;
    case LocalSendStatus::Busy:
        g_traceLog.printf("CNamedPipe::send()  WaitNamedPipe err m_pipeName=%s\n", m_pipeName.c_str());
        return -1;
    case LocalSendStatus::WriteError:
        g_traceLog.printf("CNamedPipe::send() WriteFile() err=%d\n", r.err);
        return -1;
    case LocalSendStatus::NoServer:
        g_traceLog.printf("CNamedPipe::send() GetLastError()=%d\n", r.err);
        return -1;
    case LocalSendStatus::PathTooLong:
        g_traceLog.printf("CNamedPipe::send() GetLastError()=%d\n", ENAMETOOLONG);
        return -1;
    }
    return -1;
}

int CNamedPipe::sendMessage(const std::string& text)
{
    // The message is a C string: it ends at a NUL, and with its own NUL it
    // fits the server's 128-byte read.
    std::string message = text.substr(0, text.find('\0'));
    // The tag counts towards these 127 bytes, so a longer tag leaves less room for the text.
    message.resize(utf8CutLength(message, kMaxMessage - 1));
    g_traceLog.printf("Named pipe(%s) send: \"%s\"\n", m_pipeName.c_str(), message.c_str());
    return send(message.c_str(), message.size() + 1);
}

int CNamedPipe::sendTagged(const std::string& tag, const std::string& text)
{
    return sendMessage(tag + ":" + text);
}
