// devdb-tool: runs the device database over a generated library, with
// recording stand-ins for the layers above it (main frame with every area
// check box on, command layer, PLM and PLD set-up).  Module marks come from
// the generator's manifest.json beside the library.
//
//   devdb-tool dump FILE.mlb
//   devdb-tool select --lib DIR [--model 401|505] (--all | --chip NAME)
//   devdb-tool par --lib DIR --chip NAME [--set TEXT] [--save] [--load]
//   devdb-tool ext --lib DIR [--chip NAME] [--set EXT:FORMAT] [--save]
//   devdb-tool find --lib DIR TEXT
//   devdb-tool html MODEL --lib DIR
//   devdb-tool reload --lib DIR --chip NAME
#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "buffers/buffer_hooks.h"
#include "buffers/device_blocks.h"
#include "buffers/device_context.h"
#include "common/hooks.h"
#include "common/run_mode.h"
#include "devdb/chip_text.h"
#include "devdb/dev_library.h"
#include "devdb/devdb_context.h"
#include "devdb/devdb_hooks.h"
#include "devdb/device_list.h"
#include "devdb/ext_base.h"
#include "devdb/html_list.h"
#include "devdb/par_base.h"
#include "devdb/settip.h"

namespace {

// Log of frame and hook calls in the order they happen. printState joins, prints and empties it,
// so a printed block shows just the calls made since the block before.
std::vector<std::string> g_calls;

class RecordingFrame : public MainFrameSink {
public:
    bool hasMainWindow() override { return true; }
    bool hasAreaToolBar() override { return true; }
    void getMemAreas(MemAreas& areas) override
    {
        g_calls.push_back("get-areas");
        // Overwrites the whole struct, so nothing the caller had left in it survives.
        areas = MemAreas{};
    }
    void showMemAreas(const MemAreas& a) override
    {
        // Logs isMain, isEeprom and isConfig in that order, so show-areas(1,0,1) means main and
        // config on, EEPROM off. The text is part of the tool's output.
        g_calls.push_back("show-areas(" + std::to_string(a.isMain) + "," + std::to_string(a.isEeprom) + "," +
                          std::to_string(a.isConfig) + ")");
    }
    void postCommand(unsigned id) override { g_calls.push_back("post(" + std::to_string(id) + ")"); }
};

// Needs static storage: main stores its plain address in the devdb hooks, which use it for the
// rest of the run.
RecordingFrame g_frame;

struct Args {
    std::string command;
    std::string lib;
    std::string chip;
    std::string set;
    // setupLibrary and libraryPath compare this with "505" alone, so other text also selects the
    // 401 library.
    std::string model = "401";
    // Arguments that match no option, in order. dump takes its path from the first one, find its
    // search text and html its model.
    std::vector<std::string> plain;
    bool all = false;
    bool save = false;
    bool load = false;
};

int usage()
{
    std::fputs("usage: devdb-tool dump FILE | select | par | ext | find | html | reload (see the source)\n", stderr);
    // Exit code 2 marks a bad command line; failures while running exit with 1.
    return 2;
}

// Null means success to loadLibrary, and every code outside -1 to -3 yields null, so a new failure
// code needs its own case here.
const char* loadErrorText(int rc)
{
    switch (rc) {
    case -1:
        return "File error during loading device library";
    case -2:
        return "Device library is old or invalid";
    case -3:
        return "No enough memory";
    default:
        return nullptr;
    }
}

// "lib/qm401.mlb" gives "qm401.mlb", the key under which the manifest lists that library's
// devices.
std::string baseName(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A path without a slash gives ".", so the manifest is sought in the current directory.
// "/qm401.mlb" gives an empty string, which still makes "/manifest.json".
std::string dirName(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Matches manifest entries to devices by position, not by name, so both must keep the same order.
// Without a readable manifest the marks stay as the library load left them.
void markFromManifest(const std::string& mlbPath)
{
    QFile file(QString::fromStdString(dirName(mlbPath) + "/manifest.json"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    // A missing key or malformed JSON turns into an empty object or array at each step, and the
    // loop below then runs zero times.
    const QJsonArray devices = root.value(QString::fromStdString(baseName(mlbPath))).toObject().value("devices").toArray();
    // Bounded by both counts, so a list that is longer or shorter than the library is harmless. An
    // entry without "selectable" passes false.
    for (int i = 0; i < devices.size() && i < devCount(); ++i)
        setModuleMark(i, devices.at(i).toObject().value("selectable").toBool());
}

// Opens and loads a library as the start-up does; exits 1 on failure.
void loadLibrary(const std::string& path)
{
    if (!openDevLibrary(path)) {
        std::printf("Device Database loading error\n");
        std::exit(1);
    }
    int rc = loadDevBase();
    if (const char* text = loadErrorText(rc)) {
        std::printf("%s\n", text);
        std::exit(1);
    }
    // Runs after a successful load, and the marks come last because markFromManifest needs the
    // loaded device count.
    buildNameTables();
    markFromManifest(path);
}

std::string libraryPath(const Args& a, const std::string& model)
{
    return a.lib + (model == "505" ? "/qm505.mlb" : "/qm401.mlb");
}

void setupLibrary(const Args& a)
{
    devdbCtx().libDir = a.lib;
    const bool first = a.model != "505";
    // The hook outlives this call, so it captures the flag by value. It answers 1 for the first
    // model and 0 for the 505, and cmdPar uses that answer to pick the parameter file.
    devdbHooks().programmerModel = [first] { return first ? 1 : 0; };
    loadLibrary(libraryPath(a, a.model));
}

// Exits on an unknown name instead of returning a negative index, so callers can go on without a
// check.
int selectChip(const std::string& name)
{
    int i = findDevice(name.c_str());
    if (i < 0) {
        std::printf("Chip %s not found\n", name.c_str());
        std::exit(1);
    }
    // settip receives no index, so devIndex has to be in place before the call.
    devCtx().devIndex = i;
    settip(true);
    return i;
}

std::string hex(unsigned v)
{
    char buf[16];
    // A 32-bit value needs at most 11 characters with prefix and terminator, so 16 are enough. 31
    // prints as 0x1F.
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

void printState()
{
    // The calls of the selection, before this function's own look-ups add any.
    std::string calls;
    for (const std::string& c : g_calls)
        calls += (calls.empty() ? "" : ",") + c;
    // Emptied before the look-ups below, whose own calls are dropped by the second clear at the
    // end. Without both, they would show up in the next block.
    g_calls.clear();
    const DeviceContext& d = devCtx();
    std::printf("[%d] %s\n", d.devIndex, chipDisplayName(-1).c_str());
    // The word field is bit 2 of viewMode: 5 (binary 101) prints word=1 and 3 (binary 011) prints
    // word=0.
    std::printf(" size=%u class=%u start=%s blank=%02X width=%u mask=%04X word=%u inio=%s option=%d enc=%u\n",
                d.devSize, d.devClass, hex(d.mainStart).c_str(), d.blankByte, d.dataWidth, d.dataMask,
                (d.viewMode >> 2) & 1, hex(d.inio).c_str(), d.optionWord, d.encUnits);
    std::printf(" eepr=%u eeBase=%s cfgFileAddr=%s bootAddr=%s oddZero=%u pal=%u boot=%d config=%u\n", d.eeprSz,
                hex(d.eeBase).c_str(), hex(d.cfgFileAddr).c_str(), hex(d.bootAddr).c_str(), d.oddBytesZero,
                d.isPalDevice, d.isBootloader ? 1 : 0, d.hasConfig);
    // The %.10s precision stops at ten characters, so the record needs no terminator within them.
    // second0 prints 5A when the marker byte set by cmdSelect or cmdReload outlived the chip
    // change.
    std::printf(" module=\"%.10s\" resod=%zu resou=%zu fuseMap=%zu mainBuf=%zu mainFilled=%d second0=%02X\n",
                reinterpret_cast<const char*>(d.devRecord.data()), deviceBlocks().resod.size(),
                deviceBlocks().resou.size(), d.fuseMap.size(), d.mainBuf.size(), d.mainFilled, d.secondMem[0]);
    const ExtRecord* ext = getExtRecord();
    int size = 0, width = 0;
    chipOrganization(*devRecordAt(d.devIndex), size, width);
    std::printf(" ext=%s org=%d x %d chip=\"%s\"\n", ext->toText().c_str(), size, width, chipText(false).c_str());
    std::string values;
    paramsToText(values, false);
    std::printf(" params=%s\n", d.paramText.c_str());
    std::printf(" values=%s\n", values.c_str());
    std::printf(" calls=%s\n", calls.c_str());
    g_calls.clear();
}

// Takes a library path directly, without --lib, and reads records and descriptions by index
// without selecting a chip.
int cmdDump(const Args& a)
{
    if (a.plain.empty())
        return usage();
    loadLibrary(a.plain[0]);
    // Reached just when loadLibrary succeeded, since it exits the process on failure.
    std::printf("crc ok\ndevices %d\n", devCount());
    for (int i = 0; i < devCount(); ++i) {
        const DevRecord* r = devRecordAt(i);
        DevDescr descr;
        peekDevDescr(i, descr);
        // Bit 7 of inio decides the blank value: 0x83 prints FF, 0x03 prints 00. The sel field is
        // read after the manifest marks were applied.
        std::printf("%s size=%u class=%u width=%u blank=%s sel=%d\n", chipDisplayName(i).c_str(), r->devSize,
                    r->devClass, r->flags & DEV_FLAG_WIDTH, (descr.inio() & 0x80) ? "FF" : "00",
                    (r->flags & DEV_FLAG_MODULE) ? 1 : 0);
    }
    return 0;
}

int cmdSelect(const Args& a)
{
    setupLibrary(a);
    if (a.all) {
        for (int i = 0; i < devCount(); ++i) {
            devCtx().secondMem[0] = 0x5A;  // shows whether the chip change cleared it
            // Goes by index rather than through selectChip, so entries that share a name are still
            // visited one by one.
            devCtx().devIndex = i;
            settip(true);
            printState();
        }
        return 0;
    }
    if (a.chip.empty())
        return usage();
    selectChip(a.chip);
    printState();
    return 0;
}

// The steps run in a fixed order: --set, --load, print, --save. Values from the file therefore
// come after those of --set, and the printed text is the state just before saving.
int cmdPar(const Args& a)
{
    if (a.chip.empty())
        return usage();
    setupLibrary(a);
    selectChip(a.chip);
    if (!a.set.empty()) {
        paramsFromText(a.set);
        setParamsChanged(true);
        setResendRequest(true);
    }
    int rc = 0;
    if (a.load) {
        FILE* f = std::fopen(getParFileName(devdbHooks().programmerModel()).c_str(), "r");
        rc = readParFile(f, true);
        if (f)
            std::fclose(f);
    }
    std::string text;
    paramsToText(text, false);
    std::printf("%s\n", text.c_str());
    if (a.save && saveParFile() != 0)
        return 1;
    return rc == 0 ? 0 : 1;
}

int cmdExt(const Args& a)
{
    setupLibrary(a);
    loadExtBase();
    if (!a.chip.empty()) {
        selectChip(a.chip);
        if (!a.set.empty()) {
            // "HEX:2" splits into HEX and format 2. Without a colon the whole text is the
            // extension and the format is 1; "HEX:" gives format 0.
            std::size_t colon = a.set.find(':');
            std::string ext = a.set.substr(0, colon);
            int format = colon == std::string::npos ? 1 : std::atoi(a.set.c_str() + colon + 1);
            updateExtRecord(ext, format);
        }
        std::printf("%s;%s\n", chipDisplayName(-1).c_str(), getExtRecord()->toText().c_str());
    }
    if (a.save && !saveExtBase())
        return 1;
    return 0;
}

int cmdFind(const Args& a)
{
    if (a.plain.empty())
        return usage();
    setupLibrary(a);
    std::vector<DeviceHit> hits;
    // No match leaves the list empty, which prints nothing and still exits with 0.
    findDevices(hits, a.plain[0].c_str());
    for (const DeviceHit& h : hits)
        std::printf("%d %s\n", h.position, devNameOf(*h.record));
    return 0;
}

int cmdHtml(const Args& a)
{
    if (a.plain.empty())
        return usage();
    // As the start-up reads "html:": the first model when the text holds 401.
    const std::string& arg = a.plain[0];
    std::string model;
    // Text holding both numbers counts as 401, because that test comes first.
    if (arg.find("401") != std::string::npos)
        model = "401";
    else if (arg.find("505") != std::string::npos)
        model = "505";
    else {
        std::printf("html: param error (html:401 or html:505 )\n");
        return 1;
    }
    // A copy, since the arguments are const; the model named in the text overrides --model.
    Args b = a;
    b.model = model;
    setupLibrary(b);
    int count = writeHtmlList(model);
    if (count < 0)
        return 1;
    std::printf("MLB entry count:\t%d\n", count);
    return 0;
}

int cmdReload(const Args& a)
{
    if (a.chip.empty())
        return usage();
    // The first half always uses the 401 library, whatever --model says.
    Args first = a;
    first.model = "401";
    setupLibrary(first);
    selectChip(a.chip);
    printState();
    // Planted after the first print, so the second one shows whether the reload cleared it.
    devCtx().secondMem[0] = 0x5A;

    // reloadBegin comes while the old library is still open. The model hook changes before the 505
    // library is loaded, so code asking for the model during that load gets the new answer.
    reloadBegin();
    closeDevLibrary();
    devdbHooks().programmerModel = [] { return 0; };
    loadLibrary(libraryPath(a, "505"));
    // The chip is looked up again by name because its index can differ between libraries. Unlike
    // selectChip, a negative result is passed on, not turned into an exit.
    reloadSelect(findDevice(a.chip.c_str()));
    std::printf("prevIndex=%d\n", devdbCtx().prevIndex);
    printState();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    Args a;
    a.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string s = argv[i];
        // Advances the loop's own i through the reference, so the value is not parsed again as an
        // option. It is taken as it stands: "--chip --all" looks for a chip called "--all".
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                std::exit(usage());
            out = argv[++i];
        };
        if (s == "--lib")
            value(a.lib);
        else if (s == "--chip")
            value(a.chip);
        else if (s == "--set")
            value(a.set);
        else if (s == "--model")
            value(a.model);
        else if (s == "--all")
            a.all = true;
        else if (s == "--save")
            a.save = true;
        else if (s == "--load")
            a.load = true;
        else
            a.plain.push_back(s);
    }

    g_consoleMode = true;
    installDevdbHooks();
    // Set after installDevdbHooks, so that these recorders are the ones left in place.
    devdbHooks().mainFrame = &g_frame;
    devdbHooks().perDeviceReset = [] { g_calls.push_back("device-reset"); };
    devdbHooks().plmInit = [] { g_calls.push_back("plm-init"); };
    bufferHooks().hasMainWindow = [] { return true; };
    bufferHooks().pldUserAreaSetup = [] { g_calls.push_back("pld-setup"); };

    // Handled ahead of the --lib check because dump does not use that option.
    if (a.command == "dump")
        return cmdDump(a);
    if (a.lib.empty())
        return usage();
    if (a.command == "select")
        return cmdSelect(a);
    if (a.command == "par")
        return cmdPar(a);
    if (a.command == "ext")
        return cmdExt(a);
    if (a.command == "find")
        return cmdFind(a);
    if (a.command == "html")
        return cmdHtml(a);
    if (a.command == "reload")
        return cmdReload(a);
    return usage();
}
