#pragma once
// The simulator's complaints about what the host sent: its "ERR" log lines.
// A test fixture fails a test whose simulator logged one it did not expect.

#include <cstddef>
#include <string>
#include <vector>

namespace progsim {

// The "ERR" lines of log that begin with none of the expected prefixes.
inline std::vector<std::string> unexpectedErrors(const std::vector<std::string>& log,
                                                 const std::vector<std::string>& expected)
{
    std::vector<std::string> out;
    for (const std::string& line : log) {
        if (line.rfind("ERR", 0) != 0)
            continue;
        bool known = false;
        for (const std::string& prefix : expected)
            known = known || line.rfind(prefix, 0) == 0;
        if (!known)
            out.push_back(line);
    }
    return out;
}

// The complaints of one simulator core's log, taken as they come: a test
// that makes the simulator complain on purpose names the complaint (a
// prefix of its "ERR" line); every other one is unexpected.
class ErrorWatch {
public:
    void expectError(const std::string& prefix) { m_expected.push_back(prefix); }
    // The complaints not expected, logged since the last call.
    std::vector<std::string> takeUnexpected(const std::vector<std::string>& log)
    {
        const std::vector<std::string> fresh(log.begin() + static_cast<std::ptrdiff_t>(m_checked), log.end());
        m_checked = log.size();
        return unexpectedErrors(fresh, m_expected);
    }

private:
    std::vector<std::string> m_expected;
    std::size_t m_checked = 0;  // log lines already checked
};

// The same for a running or stopped SimServer.
template <class Server>
std::vector<std::string> unexpectedErrorsOf(Server& server, const std::vector<std::string>& expected)
{
    std::vector<std::string> out;
    server.withCore([&](auto& core) { out = unexpectedErrors(core.log(), expected); });
    return out;
}

}  // namespace progsim
