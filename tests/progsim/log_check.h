#pragma once
// The simulator's complaints about what the host sent: its "ERR" log lines.
// A test fixture fails a test whose simulator logged one it did not expect.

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

// The same for a running or stopped SimServer.
template <class Server>
std::vector<std::string> unexpectedErrorsOf(Server& server, const std::vector<std::string>& expected)
{
    std::vector<std::string> out;
    server.withCore([&](auto& core) { out = unexpectedErrors(core.log(), expected); });
    return out;
}

}  // namespace progsim
