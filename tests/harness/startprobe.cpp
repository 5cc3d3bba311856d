// startprobe: runs the programmer start-up as a console run would, with a
// main frame that exists from the start and an operation thread that
// serves the frame's sends while the UI thread waits, then optional
// command-layer commands.
//
//   startprobe [--scan] [--gang N] [--port P] [--chip NAME] [--lib DIR]
//              [--frame-created] [pseudo-options...] [--then CMD...]
//
// Prints what console mode prints plus "model=<m> sn=<n> chip=<name>".
// Exit code: start-up's when it ends the process, else 0 when every
// command left opResultCode at 0, else 1.

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "buffers/device_context.h"
#include "buffers/file_layer.h"
#include "buffers/file_range.h"
#include "buffers/pld_setup.h"
#include "buffers/plm_table.h"
#include "common/hooks.h"
#include "common/named_pipe.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "devdb/config_desc.h"
#include "devdb/devdb_context.h"
#include "devdb/devdb_hooks.h"
#include "engine/command_layer.h"
#include "engine/engine_context.h"
#include "engine/engine_hooks.h"
#include "link/link_context.h"
#include "link/link_hooks.h"
#include "link/module_upload.h"
#include "link/start_hooks.h"
#include "link/start_up.h"
#include "platform/settings_backend.h"

namespace {

// The UI thread's side of the bridge: sends from other threads are queued
// and run here while the UI thread waits for an operation.
class Bridge {
public:
    // On the UI thread the call is handled directly, since queueing it would make the thread wait
    // for itself. Any other thread queues a pointer to an Item on its own stack and blocks until
    // done is set, which keeps the pointer valid. A send from another thread therefore returns
    // only while runOperation() is serving the queue.
    intptr_t send(unsigned code, uintptr_t w, intptr_t l)
    {
        if (std::this_thread::get_id() == m_ui)
            return handle(code, w, l);
        std::unique_lock lock(m_mutex);
        Item item{code, w, l};
        m_queue.push_back(&item);
        // Senders and the UI thread wait on the same condition variable, so all are woken and each
        // checks its own condition.
        m_cv.notify_all();
        m_cv.wait(lock, [&] { return item.done; });
        return item.result;
    }
    // Runs fn on a worker thread while the calling thread serves the queue, so fn may call send()
    // without a deadlock. Returns fn's result after the worker has been joined.
    int runOperation(const std::function<int()>& fn)
    {
        int result = 0;
        bool finished = false;
        std::thread worker([&] {
            const int r = fn();
            // Both values change under the mutex, so the waiting thread cannot miss the end of the
            // operation.
            std::lock_guard lock(m_mutex);
            result = r;
            finished = true;
            m_cv.notify_all();
        });
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_cv.wait(lock, [&] { return finished || !m_queue.empty(); });
            while (!m_queue.empty()) {
                Item* item = m_queue.front();
                m_queue.pop_front();
                // The mutex is free while a send is handled, so other threads can queue more. It
                // is taken again before done is set, because the sender may drop the Item as soon
                // as it sees done.
                lock.unlock();
                item->result = handle(item->code, item->w, item->l);
                lock.lock();
                item->done = true;
                m_cv.notify_all();
            }
            // Tested only after the queue is drained, so a send that was already waiting still
            // gets its result.
            if (finished)
                break;
        }
        lock.unlock();
        worker.join();
        return result;
    }

private:
    struct Item {
        unsigned code;
        uintptr_t w;
        intptr_t l;
        intptr_t result = 0;
        bool done = false;
    };
    // The console frame shows nothing itself; every box was printed already.
    intptr_t handle(unsigned, uintptr_t, intptr_t) { return 0; }

    // The thread that constructs the Bridge counts as the UI thread.
    std::thread::id m_ui = std::this_thread::get_id();
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Item*> m_queue;
};

// _Exit() runs no static destructors or atexit handlers and does not promise to flush stdio, hence
// the two flushes first.
[[noreturn]] void endProcess(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

uint32_t formatOf(const std::string& name)
{
    // Takes the last four characters, so "out.hex" gives ".hex". A name of four characters or
    // fewer has no extension here and is saved as binary.
    const std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : "";
    if (ext == ".hex")
        return FMT_HEX;
    if (ext == ".s19" || ext == ".mot" || ext == ".srec")
        return FMT_SREC;
    return FMT_BINARY;
}

// Runs one command and returns opResultCode, or -1 for an unknown verb. cmd must hold at least the
// verb. A load or save without exactly one file name also ends up as unknown.
int runCommand(const std::vector<std::string>& cmd)
{
    EngineContext& e = engineCtx();
    const std::string& verb = cmd[0];
    FileRange range;
    // Fills in the whole range; load and save then change only its format.
    initLoadParams(range);
    if (verb == "load" && cmd.size() == 2) {
        range.format = FMT_AUTO;
        e.opResultCode = loadAll(cmd[1].c_str(), range);
    } else if (verb == "save" && cmd.size() == 2) {
        range.format = formatOf(cmd[1]);
        e.opResultCode = saveFile(cmd[1], range);
    } else if (verb == "program") {
        cmdProgramDevice();
    } else if (verb == "read") {
        cmdReadDevice();
    } else if (verb == "compare") {
        cmdCompareDevice();
    } else if (verb == "reload") {
        cmdReload(-1, -1);
    } else if (verb == "selftest") {
        e.opResultCode = cmdSelfTest();
    } else if (verb == "about") {
        cmdAbout();
        // Set here so that the result of an earlier command is not returned for this one.
        e.opResultCode = 0;
    } else if (verb == "autoprog") {
        std::set<int> ids;
        for (std::size_t i = 1; i < cmd.size(); ++i)
            ids.insert(std::atoi(cmd[i].c_str()));
        // The set is captured by value because the hook stays installed after this function
        // returns. "autoprog 3 5" switches on actions 3 and 5 only.
        commandHooks().isAutoprogActionOn = [ids](int id) { return ids.count(id) != 0; };
        runAutoprog();
    } else {
        std::fprintf(stderr, "startprobe: unknown command \"%s\"\n", verb.c_str());
        return -1;
    }
    return e.opResultCode;
}

// Splits at blanks only, with no quoting, so a file name cannot contain one. Runs of blanks count
// as one: "load  a.hex " gives two words, and a text of blanks gives none.
std::vector<std::string> splitWords(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        std::size_t j = i;
        while (j < text.size() && text[j] != ' ')
            ++j;
        if (j > i)
            out.push_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> passThrough;
    std::vector<std::vector<std::string>> commands;
    std::string port, lib = ".";
    bool frameCreatedAfter = false;
    bool hasChip = false;
    std::string chip;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves i past it; a missing value ends the process with code
        // 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "startprobe: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--scan") {
            g_scanMode = true;
        } else if (a == "--gang") {
            g_gangIndex = std::atoi(value().c_str());
        } else if (a == "--port") {
            port = value();
        } else if (a == "--chip") {
            chip = value();
            hasChip = true;
        } else if (a == "--lib") {
            lib = value();
        } else if (a == "--frame-created") {
            frameCreatedAfter = true;
        } else if (a == "--then") {
            // Consumes the rest of the command line, one command per argument, so probe options
            // must come before --then. After it, "load a.hex" program makes two commands. Blank
            // arguments are dropped, which keeps cmd[0] valid in runCommand().
            for (++i; i < argc; ++i) {
                const std::vector<std::string> words = splitWords(argv[i]);
                if (!words.empty())
                    commands.push_back(words);
            }
        } else {
            // Whatever the probe does not know is handed to startUp() below.
            passThrough.push_back(a);
        }
    }

    g_consoleMode = true;
    // Asked only after the loop, when --gang has set g_gangIndex.
    if (isGangMode())
        g_pipe = new CNamedPipe("TavikPipe" + std::to_string(g_gangIndex));

    installLinkHooks();
    installDeviceHooks();
    installBuffersLayer();
    installPldHooks();
    installPlmHooks();
    installDevdbHooks();
    installConfigDescHooks();
    installEngineHooks();
    installCommandLayer();

    // Constructed here on the main thread, which makes that the UI thread. Being static, it can be
    // used by the hooks without a capture. The hooks below are set after the install calls, so
    // they replace whatever those put in the same places.
    static Bridge bridge;
    hooks().sendMainFrame = [](unsigned c, uintptr_t w, intptr_t l) { return bridge.send(c, w, l); };
    // Posted messages are dropped, and the poster does not wait.
    hooks().postMainFrame = [](unsigned, uintptr_t, intptr_t) -> intptr_t { return 0; };
    linkHooks().RunOperationSync = [](const std::function<int()>& fn) { return bridge.runOperation(fn); };

    static bool frameCreated = false;
    StartHooks& sh = startHooks();
    sh.frameExists = [] { return true; };
    sh.frameCreated = [] { return frameCreated; };
    // Does not return, so when start-up ends the process nothing below startUp() runs.
    sh.exitProcess = [](int code) { endProcess(code); };
    devdbCtx().libDir = lib;

    static MemorySettingsBackend settings;
    // The port goes into the globals and the settings store alike, so the two agree: USB0 stores
    // 0, COM3 stores 1.
    if (!port.empty()) {
        g_cmdLinePort = port;
        linkPort = port;
        linkUsbCom = port.compare(0, 3, "USB") == 0 ? 0 : 1;
        settings.write("", "linkUsbCom", std::to_string(linkUsbCom));
    }
    setStartUpSettings(&settings);
    if (hasChip)
        chipType = chip;

    // av points into these strings, so args must not change once av is filled. The first entry
    // takes the place of the program name.
    std::vector<std::string> args{"zel"};
    args.insert(args.end(), passThrough.begin(), passThrough.end());
    std::vector<char*> av;
    for (std::string& s : args)
        av.push_back(s.data());
    startUp(static_cast<int>(av.size()), av.data());

    // The serial number is stored low byte first: 34 12 reads as 0x1234, which is 4660.
    const int serial = g_link.g_versionRecord[0] | (g_link.g_versionRecord[1] << 8);
    const DeviceContext& d = devCtx();
    std::printf("model=%d sn=%d chip=%s\n", g_link.g_programmerModel, serial, d.devName ? d.devName : "");
    std::fflush(stdout);

    // The frame counts as created only now, after start-up. A monitor check left pending is then
    // run once, with its flag cleared first.
    if (frameCreatedAfter) {
        frameCreated = true;
        if (isMonitorPending()) {
            clearMonitorPending();
            linkHooks().RunOperationSync(runChk4mon);
        }
    }

    optPrgConf = 0;
    int exitCode = 0;
    // Each command runs on a worker thread while this thread serves its sends. The first one with
    // a nonzero result stops the rest.
    for (const auto& cmd : commands)
        if (linkHooks().RunOperationSync([&] { return runCommand(cmd); }) != 0) {
            exitCode = 1;
            break;
        }
    endProcess(exitCode);
}
