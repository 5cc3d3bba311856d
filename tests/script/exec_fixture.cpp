/*
 * Records what the script executors ask of the command engine, device list, main frame and
 * console, so that tests can compare it afterwards. SetUp() resets the global state and then
 * points its hooks at the fixture's members; TearDown() resets it again, since those hooks hold
 * the fixture's address. The hooks read members such as areaBits and hasWindow when called, so a
 * test may change them after SetUp(). runScript() evaluates code in a JavaScript engine of its
 * own, with the given object published in it.
 */
#include "tests/script/exec_fixture.h"

#include <cstdio>

#include "common/um_codes.h"
#include "script/decomp_prog.h"
#include "script/prog_exe.h"

namespace exectest {

int RecordingEngine::miscwr(int op, const uint8_t* data, bool interactive)
{
    calls.push_back("miscwr " + std::to_string(op) + (interactive ? " interactive" : ""));
    // Copies dataBytes bytes whatever the operation, so the caller's buffer must be at least that
    // long; a test with shorter data lowers dataBytes first. The parameter hides the member, hence
    // this->.
    this->data.emplace_back(data, data + dataBytes);
    return resultOf("miscwr");
}

int RecordingEngine::fileLoadSave(uint32_t memType, int init, uint32_t from, uint32_t end, uint32_t offset,
                                  const std::string& path, const char* mode, uint32_t format)
{
    char line[256];
    // A long path is cut so that the line stays within 255 characters.
    std::snprintf(line, sizeof line, "fileLoadSave %u %d 0x%x 0x%x 0x%x %s %s %u", memType, init, from, end, offset,
                  path.c_str(), mode, format);
    calls.push_back(line);
    return resultOf("fileLoadSave");
}

int RecordingEngine::note(const std::string& name, long a, long b)
{
    calls.push_back(name + " " + std::to_string(a) + " " + std::to_string(b));
    return resultOf(name);
}

int RecordingEngine::note(const std::string& name)
{
    calls.push_back(name);
    return resultOf(name);
}

// Looks up the bare operation name without arguments: failing["programDevice"] = 3 makes each
// programDevice call answer 3, while the others still give result.
int RecordingEngine::resultOf(const std::string& name) const
{
    const auto it = failing.find(name);
    return it != failing.end() ? it->second : result;
}

int FakeScriptDevice::findDevice(const std::string& name)
{
    // The match is exact, including case, and the first of equal names wins.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<int>(i);
    return -1;
}

void FakeScriptDevice::selectDevice(int index)
{
    log.push_back("select " + std::to_string(index));
    // at() throws for an index outside the list, including the -1 of a failed search. The name is
    // copied into the member because devName below keeps only a pointer to its characters.
    selectedName = names.at(static_cast<std::size_t>(index));
    devCtx().devIndex = index;
    devCtx().devName = selectedName.c_str();
}

void ExecTest::resetAll()
{
    resetScriptExecState();
    resetCommandLayer();
    resetEngineContext();
    resetEngineHooks();
    resetBuffersState();
}

void ExecTest::SetUp()
{
    // Must come before the wiring, so that nothing from an earlier test remains when this
    // fixture's hooks go in.
    resetAll();
    setCommandEngine(&engine);
    setScriptDevice(&device);
    hooks().conPrint = [this](const std::string& text) { console.push_back(text); };
    hooks().sendMainFrame = [this](unsigned code, uintptr_t w, intptr_t l) -> intptr_t {
        frame.push_back({"send", code, w, l});
        if (code == UM_GET_MEM_AREAS)
            return areaBits;
        if (code == UM_SET_MEM_AREAS)
            areaWrites.push_back(w);
        return 0;
    };
    hooks().postMainFrame = [this](unsigned code, uintptr_t w, intptr_t l) -> intptr_t {
        frame.push_back({"post", code, w, l});
        return 0;
    };
    bufferHooks().hasMainWindow = [this] { return hasWindow; };
    scriptExecHooks().stopScript = [this] { ++stops; };
}

void ExecTest::TearDown()
{
    // g_pipe is a plain pointer to the object that pipe owns, so it is cleared before that object
    // is destroyed.
    g_pipe = nullptr;
    pipe.reset();
    listener.reset();
    resetAll();
}

void ExecTest::gangMode()
{
    g_consoleMode = true;
    g_gangIndex = 2;
    listener = std::make_unique<PipeListener>(dir.path(), 2);
    // The listener has to be up before the pipe is created below. A failed ASSERT leaves only this
    // function, with g_pipe not yet set.
    ASSERT_TRUE(listener->start()) << listener->error();
    ::setenv("TAVIK_PIPE_DIR", dir.path().c_str(), 1);
    // The 2 in the name must agree with the listener's number and g_gangIndex. The directory
    // variable is set just around this constructor, so it does not stay in the environment for
    // later tests.
    pipe = std::make_unique<CNamedPipe>("TavikPipe2");
    ::unsetenv("TAVIK_PIPE_DIR");
    g_pipe = pipe.get();
}

std::vector<std::string> ExecTest::pipeMessages(std::size_t atLeast)
{
    // A timeout is reported as a failure, but the messages that did arrive are still returned.
    EXPECT_TRUE(listener->waitFor(atLeast, 60000));
    std::vector<std::string> out;
    // Cuts each message at its first zero byte; one without a zero byte is kept whole.
    for (const std::string& m : listener->messages())
        out.push_back(m.substr(0, m.find('\0')));
    return out;
}

void ExecTest::mainWindow(intptr_t bits)
{
    hasWindow = true;
    areaBits = bits;
}

void ExecTest::selectChip(const std::string& name)
{
    // Goes through the real setChip(), then drops the console, frame and device records it left,
    // so a test sees only what its own script causes.
    progExe().setChip(name);
    console.clear();
    frame.clear();
    device.log.clear();
}

std::string ExecTest::runScript(QObject* obj, const std::string& code, const char* name)
{
    QJSEngine js;
    // A stop ends the script as the runner's interrupt does.
    scriptExecHooks().stopScript = [this, &js] {
        ++stops;
        js.setInterrupted(true);
    };
    // Without this the script engine could take ownership of an object that has no parent and
    // delete it when collecting garbage, although the test still owns it.
    QJSEngine::setObjectOwnership(obj, QJSEngine::CppOwnership);
    js.globalObject().setProperty(QString::fromUtf8(name), js.newQObject(obj));
    QStringList stack;
    const QJSValue r = js.evaluate(QString::fromStdString(code), QString(), 0, &stack);
    // The hook above refers to the local js, so it must be replaced before this function returns.
    scriptExecHooks().stopScript = [this] { ++stops; };
    // A script can throw a plain value, as in throw "x", which is not an Error object. The filled
    // stack trace reveals that case.
    if (r.isError() || !stack.isEmpty())
        return r.toString().toStdString();
    return {};
}

std::vector<FrameMessage> ExecTest::sentOrPosted(unsigned code) const
{
    std::vector<FrameMessage> out;
    for (const FrameMessage& m : frame)
        if (m.code == code)
            out.push_back(m);
    return out;
}

std::string hexBytes(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02X", v);
        if (!out.empty())
            out += ' ';
        out += b;
    }
    return out;
}

std::string padded(std::vector<uint8_t> bytes, std::size_t total)
{
    // resize() also cuts: one byte 01 with a total of 3 gives "01 FF FF", but five bytes would be
    // reduced to three.
    bytes.resize(total, 0xFF);
    return hexBytes(bytes);
}

}  // namespace exectest
