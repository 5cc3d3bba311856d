#pragma once
// Status messages to the gang server: one "tag:text\0" of at most 128 bytes
// per connection to the local socket pipeDir()/<name>.

#include <string>

class CNamedPipe {
public:
    explicit CNamedPipe(const std::string& name);

    int send(const void* bytes, std::size_t count);
    int sendMessage(const std::string& text);
    int sendTagged(const std::string& tag, const std::string& text);
    int sendSn(const std::string& text) { return sendTagged("sn", text); }
    int sendLog(const std::string& text) { return sendTagged("log", text); }
    int sendErr(const std::string& text) { return sendTagged("err", text); }
    int sendCtrl(const std::string& text) { return sendTagged("ctrl", text); }
    int sendNvsbl(const std::string& text) { return sendTagged("nvsbl", text); }

    const std::string& pipeName() const { return m_pipeName; }

    static constexpr std::size_t kMaxMessage = 128;  // NUL included
    static constexpr int kBusyLimitMs = 10000;

    // Busy wait limit used by send (tests shorten it).
    int busyLimitMs = kBusyLimitMs;

private:
    std::string m_pipeName;
    std::string m_dirError;  // pipeDir() refused: every send fails
};
