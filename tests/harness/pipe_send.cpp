// pipe_send <n> <tag> <text>: sends one "tag:text" status message to
// TavikPipe<n>; exit status 0 when it was delivered, else 1.
#include <cstdio>
#include <string>

#include "common/named_pipe.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: pipe_send <n> <tag> <text>\n");
        return 2;
    }
    CNamedPipe pipe(std::string("TavikPipe") + argv[1]);
    return pipe.sendTagged(argv[2], argv[3]) == 0 ? 0 : 1;
}
