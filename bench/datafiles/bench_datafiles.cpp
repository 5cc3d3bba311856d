// Times our Intel HEX and S-record load and save of a 16 MiB image against
// srec_cat on the same files, side by side: a warm-up, then alternating
// pairs, the median of the pairwise ratios srec_cat / ours compared with the
// target.  Loads go record file -> binary image file, saves binary image
// file -> record file.
//
//   bench_datafiles [work-dir]      (default: a fresh directory in /tmp)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/paired.h"
#include "buffers/block_file.h"
#include "buffers/device_context.h"
#include "buffers/file_layer.h"
#include "common/hooks.h"

extern char** environ;

namespace {

// 16777216 bytes, so the last address is 0xFFFFFF, the highest that the three-byte S-record
// addresses requested below can hold. A larger image would need a longer address length.
constexpr uint32_t kSize = 16u << 20;
constexpr int kPairs = 9;
constexpr double kTarget = 10.0;

// Runs a program with an argument list; its exit status, or -1.
int run(const std::vector<std::string>& args)
{
    // The pointers borrow the strings in args, which outlive the child's start. The list must end
    // in a null pointer.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The tools' output is dropped so that it neither mixes with the result table nor adds
    // terminal time to the measurement.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Searches PATH, and returns an error number instead of setting errno.
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    // A child ended by a signal has no exit status and counts as -1, so callers testing for 0 see
    // a failure.
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Called within each timed load and save, so the cost of resetting the device and its buffer is
// part of our time.
void setupDevice()
{
    DeviceContext& d = devCtx();
    d.reset();
    d.devSize = kSize;
    d.blankByte = 0xFF;
    d.mainFilled = 0;
    d.reallocMainBuf();
}

// ours runs in this process while theirs is started as a child, so the time for srec_cat includes
// process start and exit. The agree commands run once per row, after the timing.
struct Row {
    const char* name;
    std::function<bool()> ours;
    std::vector<std::string> theirs;
    std::vector<std::vector<std::string>> agree;  // commands that exit 0 when the outputs agree
};

} // namespace

int main(int argc, char** argv)
{
    std::string dir;
    if (argc > 1) {
        dir = argv[1];
    } else {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/bench_datafiles.XXXXXX";
        if (!mkdtemp(pattern)) {
            std::perror("mkdtemp");
            return 1;
        }
        dir = pattern;
    }
    if (run({"srec_cat", "-version"}) != 0) {
        std::fprintf(stderr, "bench_datafiles: srec_cat is not installed\n");
        return 1;
    }
    installBuffersLayer();
    hooks().showBox = [](const std::string& t, unsigned) { std::fprintf(stderr, "message: %s\n", t.c_str()); };
    auto path = [&](const char* name) { return dir + "/" + name; };

    // A random image without blank 16-byte chunks, so both write every record.
    {
        // The fixed seed gives the same image on every run, which keeps results comparable.
        std::mt19937 gen(42);
        std::vector<uint8_t> image(kSize);
        for (uint32_t i = 0; i < kSize; i += 4) {
            uint32_t v = gen();
            std::copy_n(reinterpret_cast<uint8_t*>(&v), 4, image.begin() + i);
        }
        // Clearing the top bit caps the first byte of each chunk at 0x7F, so no chunk can be all
        // 0xFF, the blank byte. For example, 0xFF becomes 0x7F and 0x12 stays.
        for (uint32_t i = 0; i < kSize; i += 16)
            image[i] &= 0x7F;
        // fclose is checked too, since buffered data may fail to reach the disk only at that
        // point.
        FILE* fp = std::fopen(path("img.bin").c_str(), "wb");
        if (!fp || std::fwrite(image.data(), 1, kSize, fp) != kSize || std::fclose(fp) != 0) {
            std::perror("img.bin");
            return 1;
        }
    }
    const std::string img = path("img.bin");
    // Shared by the input file and the timed save. The S-record save is checked byte for byte with
    // cmp, so record length, address size, line ends and the optional records must match what our
    // writer produces.
    const std::vector<std::string> srecOut = {"-motorola", "-address-length=3", "-obs", "16", "-disable=header",
                                              "-disable=data-count", "-execution-start-address=0", "-crlf"};
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Both loaders read these same files, so our reader is tried on records that another program
    // wrote.
    if (run({"srec_cat", img, "-binary", "-o", path("in.hex"), "-intel", "-obs", "16", "-crlf"}) != 0 ||
        run(with({"srec_cat", img, "-binary", "-o", path("in.srec")}, srecOut)) != 0) {
        std::fprintf(stderr, "bench_datafiles: srec_cat could not write the inputs\n");
        return 1;
    }

    // Returns a closure that copies both paths, since it runs long after the temporary strings
    // passed here are gone. The second argument of blockFileIo is 1 for reading the file and 0 for
    // writing it, and a failed read skips the write.
    auto ourLoad = [&](const std::string& in, const std::string& out) {
        return [=] {
            setupDevice();
            return blockFileIo(FILE_MEM_ALL, 1, 0, kSize, 0, in, "rb", FMT_AUTO) == 0 &&
                   blockFileIo(FILE_MEM_ALL, 0, 0, kSize, 0, out, "wb", FMT_BINARY) == 0;
        };
    };
    auto ourSave = [&](uint32_t format, const std::string& out) {
        return [=] {
            setupDevice();
            return blockFileIo(FILE_MEM_ALL, 1, 0, kSize, 0, img, "rb", FMT_BINARY) == 0 &&
                   blockFileIo(FILE_MEM_ALL, 0, 0, kSize, 0, out, "wb", format) == 0;
        };
    };

    // Each row is checked against srec_cat's output and against the original image, so a mistake
    // shared by both programs shows as well. The HEX save uses srec_cmp, which compares the data
    // and not the record layout.
    std::vector<Row> rows = {
        {"HEX load", ourLoad(path("in.hex"), path("ours-hex.bin")),
         {"srec_cat", path("in.hex"), "-intel", "-o", path("theirs-hex.bin"), "-binary"},
         {{"cmp", "-s", path("ours-hex.bin"), path("theirs-hex.bin")}, {"cmp", "-s", path("ours-hex.bin"), img}}},
        {"HEX save", ourSave(FMT_HEX, path("ours.hex")),
         {"srec_cat", img, "-binary", "-o", path("theirs.hex"), "-intel", "-obs", "16", "-crlf"},
         {{"srec_cmp", path("ours.hex"), "-intel", path("theirs.hex"), "-intel"},
          {"srec_cmp", path("ours.hex"), "-intel", img, "-binary"}}},
        {"S-record load", ourLoad(path("in.srec"), path("ours-srec.bin")),
         {"srec_cat", path("in.srec"), "-motorola", "-o", path("theirs-srec.bin"), "-binary"},
         {{"cmp", "-s", path("ours-srec.bin"), path("theirs-srec.bin")}, {"cmp", "-s", path("ours-srec.bin"), img}}},
        {"S-record save", ourSave(FMT_SREC, path("ours.srec")),
         with({"srec_cat", img, "-binary", "-o", path("theirs.srec")}, srecOut),
         {{"cmp", "-s", path("ours.srec"), path("theirs.srec")}, {"srec_cmp", path("ours.srec"), "-motorola", img, "-binary"}}},
    };

    std::printf("%-14s %12s %12s %7s  %s\n", "16 MiB", "ours (s)", "srec_cat (s)", "ratio", "contents");
    bool allFast = true;
    for (const Row& row : rows) {
        // srec_cat is side A and ours side B, so the ratio grows as ours gets faster: 2.0 s
        // against 0.1 s gives 20, which meets the target of 10. Swapping the two would invert the
        // test.
        const paired::Result r = paired::run(kPairs, [&] { return run(row.theirs) == 0; }, row.ours);
        // Starts from r.ok, so a failed run is also printed as differing. After the first failure
        // the remaining commands are skipped.
        bool agree = r.ok;
        for (const auto& command : row.agree)
            agree = agree && run(command) == 0;
        allFast = allFast && r.ratio >= kTarget;
        std::printf("%-14s %12.3f %12.3f %7.2f  %s %s\n", row.name, r.medianB, r.medianA, r.ratio,
                    agree ? "contents agree" : "CONTENTS DIFFER", paired::spread(r).c_str());
    }
    // A missed target or differing contents show only in the printed text. The exit status is 1
    // just for setup failures.
    std::printf("target: every ratio >= %.1f: %s\n", kTarget, allFast ? "met" : "NOT met");
    // Only the directory made here is deleted; one named on the command line keeps its files for
    // inspection.
    if (argc <= 1)
        std::filesystem::remove_all(dir);
    return 0;
}
