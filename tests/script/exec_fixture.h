#pragma once
// The executor tests' set-up: a recording command engine under the real
// command layer, a device list double, the console, the main frame and the
// stop hook recorded, and an engine that publishes the script objects.

#include <gtest/gtest.h>

#include <QJSEngine>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "buffers/buffer_hooks.h"
#include "buffers/device_context.h"
#include "common/hooks.h"
#include "common/named_pipe.h"
#include "common/run_mode.h"
#include "engine/command_layer.h"
#include "engine/engine_context.h"
#include "engine/engine_hooks.h"
#include "script/script_exec_env.h"
#include "tests/support/pipe_listener.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tone_recorder.h"

namespace exectest {

// The command layer's operations, recorded as text lines.
class RecordingEngine : public ICommandEngine {
public:
    int programDevice(long from, long to) override { return note("programDevice", from, to); }
    int readDevice(long from, long to) override { return note("readDevice", from, to); }
    int compareDevice(long from, long to) override { return note("compareDevice", from, to); }
    int blankCheck() override { return note("blankCheck"); }
    int dataFitCheckDevice() override { return note("dataFitCheck"); }
    int checkTestVectors() override { return note("checkTestVectors"); }
    int miscwr(int op, const uint8_t* data, bool interactive) override;
    void clampMain(long&, long&) override {}
    int fileLoadSave(uint32_t memType, int init, uint32_t from, uint32_t end, uint32_t offset,
                     const std::string& path, const char* mode, uint32_t format) override;

    // The result every operation answers, unless failing names it.
    int result = 0;
    std::map<std::string, int> failing;
    // How many bytes a miscwr call's data are copied.
    std::size_t dataBytes = 128;

    std::vector<std::string> calls;
    std::vector<std::vector<uint8_t>> data;  // per miscwr call

private:
    int note(const std::string& name, long a, long b);
    int note(const std::string& name);
    int resultOf(const std::string& name) const;
};

// The device list: names with their index; the selection records.
class FakeScriptDevice : public IScriptDevice {
public:
    int findDevice(const std::string& name) override;
    void selectDevice(int index) override;
    void organization(int& size, int& width) override
    {
        size = orgSize;
        width = orgWidth;
    }
    std::string paramsToText() override { return params; }
    void paramsFromText(const std::string& text) override
    {
        log.push_back("paramsFromText " + text);
        params = text;
    }
    void markParamsChanged() override { log.push_back("no_par"); }
    bool versionKnown() override { return version; }
    int loadEncryptFile(const std::string& path, std::size_t count) override
    {
        log.push_back("loadEncryptFile " + path + " " + std::to_string(count));
        return encryptResult;
    }
    int compareRange(uint32_t from, uint32_t end) override
    {
        log.push_back("compareRange " + std::to_string(from) + " " + std::to_string(end));
        return 0;
    }
    int dataFitRange(long from, long end) override
    {
        log.push_back("dataFitRange " + std::to_string(from) + " " + std::to_string(end));
        return 0;
    }
    int writeRange(uint32_t from, uint32_t end) override
    {
        log.push_back("writeRange " + std::to_string(from) + " " + std::to_string(end));
        return 0;
    }

    std::vector<std::string> names{"27C256", "AM29F010", "PIC16F84A"};
    std::string selectedName;  // devCtx().devName points here
    int orgSize = 0, orgWidth = 0;
    std::string params = "vcp=05.00,tim=100";
    bool version = true;
    int encryptResult = 0;
    std::vector<std::string> log;
};

struct FrameMessage {
    std::string kind;  // "send" or "post"
    unsigned code = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

class ExecTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static void resetAll();

    // Console mode: echoes and console lines go to console.
    void consoleMode() { g_consoleMode = true; }
    // Gang mode with a listener on pipe 2; its messages are pipeMessages().
    void gangMode();
    std::vector<std::string> pipeMessages(std::size_t atLeast);

    // The main window with its "Process on:" boxes (bit 2 main, 1 EEPROM, 0 configuration).
    void mainWindow(intptr_t areaBits);

    // Makes device name current as the executor would see it.
    void selectChip(const std::string& name);

    // Runs code with obj published as "tavik"; "" when it ran without an
    // uncaught error, else the error's text.
    std::string runScript(QObject* obj, const std::string& code, const char* name = "tavik");

    std::vector<FrameMessage> sentOrPosted(unsigned code) const;

    RecordingEngine engine;
    FakeScriptDevice device;
    std::vector<std::string> console;
    std::vector<FrameMessage> frame;
    int stops = 0;
    bool hasWindow = false;
    intptr_t areaBits = 7;
    std::vector<uintptr_t> areaWrites;

    ToneRecorder tones;  // error beeps return at once
    TempDir dir;
    std::unique_ptr<PipeListener> listener;
    std::unique_ptr<CNamedPipe> pipe;
};

// The bytes as spaced hex ("01 FF 00").
std::string hexBytes(const std::vector<uint8_t>& bytes);
// count bytes of 0xFF after the given ones, as hexBytes shows them.
std::string padded(std::vector<uint8_t> bytes, std::size_t total = 128);

}  // namespace exectest
