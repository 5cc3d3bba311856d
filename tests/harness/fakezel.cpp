// fakezel: stands in for zel in gang-server tests, copied as "zel" into a
// program directory.  It speaks only the pipe protocol.
//   zel /i /z 0                 one "log:<port> SN: <serial>" per entry of
//                               FAKEZEL_SCAN ("COM3=1234;USB0=77"), then
//                               "log:Scan end"; exit code 1
//   zel /z k /p P /s F          "sn: <serial of P>", then one message per line
//                               of F on TavikPipe<k>; exit code 0
// Lines of F that are directives instead of messages:
//   sleep <ms>   exit <code>   crash   raw <hex>   hold <ms>   argv
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "common/named_pipe.h"
#include "common/strings.h"
#include "platform/runtime_dir.h"

namespace {

std::vector<std::pair<std::string, std::string>> scanEntries()
{
    std::vector<std::pair<std::string, std::string>> entries;
    const char* env = std::getenv("FAKEZEL_SCAN");
    for (const std::string& item : strlist(env ? env : "", ";", true)) {
        std::size_t eq = item.find('=');
        if (eq != std::string::npos)
            entries.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    }
    return entries;
}

// Connects to the pipe's socket; -1 when nobody listens.
int connectPipe(const std::string& name)
{
    DirResult dir = pipeDir();
    if (!dir.ok())
        return -1;
    std::string path = dir.path + "/" + name;
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Exactly these bytes as one connection, which may be empty or lack its NUL.
void sendRaw(const std::string& name, const std::string& bytes)
{
    int fd = connectPipe(name);
    if (fd < 0)
        return;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

std::string fromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
    return bytes;
}

void sleepMs(long ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int scan()
{
    CNamedPipe pipe("TavikPipe0");
    for (const auto& [port, serial] : scanEntries())
        pipe.sendLog(port + " SN: " + serial);
    pipe.sendLog("Scan end");
    return 1;
}

int run(int argc, char** argv, const std::string& index, const std::string& port, const std::string& script)
{
    const std::string name = "TavikPipe" + index;
    CNamedPipe pipe(name);
    std::string serial = "0";
    for (const auto& [p, s] : scanEntries())
        if (p == port)
            serial = s;
    pipe.sendSn(" " + serial);

    std::ifstream in(script);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::size_t blank = line.find(' ');
        const std::string word = line.substr(0, blank);
        const std::string arg = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        if (word == "sleep") {
            sleepMs(std::atol(arg.c_str()));
        } else if (word == "exit") {
            return std::atoi(arg.c_str());
        } else if (word == "crash") {
            std::signal(SIGSEGV, SIG_DFL);
            std::raise(SIGSEGV);
        } else if (word == "raw") {
            sendRaw(name, fromHex(arg));
        } else if (word == "hold") {
            int fd = connectPipe(name);
            sleepMs(std::atol(arg.c_str()));
            if (fd >= 0)
                ::close(fd);
        } else if (word == "argv") {
            for (int i = 1; i < argc; ++i)
                pipe.sendLog(argv[i]);
        } else {
            pipe.sendMessage(line);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args == std::vector<std::string>{"/i", "/z", "0"})
        return scan();
    if (args.size() == 6 && args[0] == "/z" && args[2] == "/p" && args[4] == "/s")
        return run(argc, argv, args[1], args[3], args[5]);
    std::fprintf(stderr, "usage: zel /i /z 0 | zel /z k /p PORT /s SCRIPT\n");
    return 2;
}
