// The simulator against the device-library generator's own output: the
// profiles, module id, monitor and module images it takes from manifest.json.

#include <cstdlib>
#include <memory>

#include "tests/progsim/cli_options.h"
#include "tests/progsim/tests/sim_test_util.h"
#include "tests/support/temp_dir.h"

namespace progsim::test {
namespace {

// tests/fixtures/mkdevlib.py's output, made once per test process.
const std::string& generated()
{
    // The lambda runs on the first call, and later calls reuse its directory. The static pointer
    // owns it until the process ends, so paths into it stay valid across tests.
    static const std::unique_ptr<TempDir> dir = [] {
        auto d = std::make_unique<TempDir>();
        // The single quotes keep the output path one shell word even if it contains spaces.
        const std::string cmd = std::string("python3 ") + ZEL_SOURCE_DIR + "/tests/fixtures/mkdevlib.py --out '" +
                                d->path() + "' >/dev/null";
        // A fatal assertion cannot be used in a lambda that returns a value, so a failed generator
        // run is recorded here and the tests go on to fail on the missing manifest.
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return d;
    }();
    return dir->path();
}

Config manifestConfig(int model, const std::string& fw)
{
    // The serial and the identity bytes 0x40 upwards are repeated in the monitor upload test,
    // which has to send the same values to be accepted.
    Config c = comConfig(1234);
    c.identity.model = model;
    c.identity.fw = fw;
    for (int i = 0; i < 14; ++i)
        c.identity.data[i] = static_cast<std::uint8_t>(0x40 + i);
    std::string err;
    // One call fills both halves of the configuration: it returns the profiles and stores the
    // library data in c.manifest.
    c.profiles = loadManifest(generated() + "/manifest.json", &c.manifest, &err);
    EXPECT_TRUE(err.empty()) << err;
    return c;
}

const Profile* byDevice(const std::vector<Profile>& ps, const std::string& device)
{
    // The first match wins. The returned pointer refers into ps, so it is valid as long as that
    // vector lives and is not changed.
    for (const Profile& p : ps)
        if (p.device == device)
            return &p;
    return nullptr;
}

// A selection as the host sends it for a device with an ident descriptor.
Bytes selectDevice(VirtualHost& h, const std::string& module, std::uint8_t opt, std::uint32_t size, const Bytes& idents)
{
    // For size 32768 and idents 1E 8C the bytes added are 03, 00 80 00, 02, 1E 8C.
    Bytes d = h.select(module, opt);
    d.push_back(3);
    d.push_back(static_cast<std::uint8_t>(size));
    d.push_back(static_cast<std::uint8_t>(size >> 8));
    d.push_back(static_cast<std::uint8_t>(size >> 16));
    // Without idents the count byte is left out as well, so the descriptor ends after the size.
    if (!idents.empty()) {
        d.push_back(static_cast<std::uint8_t>(idents.size()));
        d.insert(d.end(), idents.begin(), idents.end());
    }
    return d;
}

Bytes uploadBlock(std::uint32_t off, const Bytes& image, std::size_t len)
{
    // The offset fills two of the three address bytes, which limits it to 65535: 0x1F00 is sent as
    // 00 1F 00. The caller has to keep off + len within the image.
    Bytes d{0, static_cast<std::uint8_t>(off), static_cast<std::uint8_t>(off >> 8), 0};
    d.insert(d.end(), image.begin() + off, image.begin() + off + len);
    return d;
}

TEST(GeneratorManifest, GivesOneProfilePerDeviceOfEveryLibrary)
{
    Config c = manifestConfig(401, "7.01a");
    const std::vector<Profile>& ps = c.profiles;
    // qm505.mlb's devices are all in qm401.mlb; 27C512 has another module there.
    EXPECT_EQ(ps.size(), 19u);

    // The expected idents are written as text and compared with hexOf, so an empty string stands
    // for a device without idents.
    struct Row {
        const char* device;
        const char* module;
        std::uint32_t size;
        std::uint8_t blank;
        int width;
        const char* idents;
        std::uint32_t mainStart, eeBase, eeSize, bootAddr;
        bool installed;
    };
    // The rows are chosen for their differences: a blank value of 00, widths of 8, 14 and 16, a
    // shifted main start, a separate EEPROM range, a boot address and a module that is not
    // installed. Module names are padded with spaces to 10 characters.
    const Row rows[] = {
        {"155RE3", "PROM155   ", 32, 0x00, 8, "", 0, 0, 0, 0, true},
        {"27C256", "EPROM27   ", 32768, 0xFF, 8, "1E 8C", 0, 0, 0, 0, true},
        {"27C1024", "EPROM27   ", 131072, 0xFF, 16, "1E F1", 0, 0, 0, 0, true},
        {"N87C196KC", "MCS96     ", 16384, 0xFF, 8, "", 0x2000, 0, 0, 0, true},
        {"PIC16F84A", "PIC16     ", 2048, 0xFF, 14, "", 0, 0x4200, 64, 0, true},
        {"ATmega128", "AVRMEGA   ", 131072, 0xFF, 16, "1E 97 02", 0, 0x810000, 8192, 0x1FE00, true},
        {"28C64", "EE28C64   ", 8192, 0xFF, 8, "", 0, 0, 0, 0, false},
    };
    for (const Row& r : rows) {
        const Profile* p = byDevice(ps, r.device);
        // This has to be fatal, since the pointer is dereferenced in the lines that follow.
        ASSERT_NE(p, nullptr) << r.device;
        EXPECT_EQ(p->module, r.module) << r.device;
        EXPECT_EQ(p->size, r.size) << r.device;
        EXPECT_EQ(p->blank, r.blank) << r.device;
        EXPECT_EQ(p->width, r.width) << r.device;
        EXPECT_EQ(hexOf(p->devIdents), r.idents) << r.device;
        EXPECT_EQ(p->mainStart, r.mainStart) << r.device;
        EXPECT_EQ(p->eeBase, r.eeBase) << r.device;
        EXPECT_EQ(p->eeSize, r.eeSize) << r.device;
        EXPECT_EQ(p->bootAddr, r.bootAddr) << r.device;
        EXPECT_EQ(p->installed, r.installed) << r.device;
    }

    const ManifestLibrary* l401 = c.manifest.libraryFor(401);
    const ManifestLibrary* l505 = c.manifest.libraryFor(505);
    ASSERT_NE(l401, nullptr);
    ASSERT_NE(l505, nullptr);
    // The module id is the model number in ASCII digits, three bytes long.
    EXPECT_EQ(l401->moduleId, (std::array<std::uint8_t, 3>{'4', '0', '1'}));
    EXPECT_EQ(l505->moduleId, (std::array<std::uint8_t, 3>{'5', '0', '5'}));
    EXPECT_EQ(c.manifest.monitorVersionFor(401), "7.02a");
    EXPECT_EQ(c.manifest.monitorImageLenFor(401), 20000u);
    EXPECT_EQ(c.manifest.monitorVersionFor(505), "") << "the second model's library has no monitor";
    // The images are the library's own bytes: the header names the module.
    const std::vector<std::uint8_t>* mon = c.manifest.moduleImageFor(401, "MONITOR   ");
    ASSERT_NE(mon, nullptr);
    // The image is a 32-byte header followed by the 20000 bytes reported as the monitor's length.
    // That places the version text at 680, which is offset 648 once the header is gone.
    ASSERT_EQ(mon->size(), 20032u);
    EXPECT_EQ(std::string(mon->begin() + 10, mon->begin() + 20), "MONITOR   ");
    EXPECT_EQ(std::string(mon->begin() + 680, mon->begin() + 685), "7.02a");
    const std::vector<std::uint8_t>* sys505 = c.manifest.moduleImageFor(505, "system    ");
    ASSERT_NE(sys505, nullptr);
    EXPECT_EQ(std::string(sys505->begin() + 6, sys505->begin() + 9), "505");
}

TEST(GeneratorManifest, BrokenLibraryEntriesAreErrors)
{
    TempDir dir;
    // The file is 100 bytes long, so the second case, which asks for 20 bytes from offset 90, runs
    // 10 bytes past its end. The first case has no device list and the third names a file that
    // does not exist.
    dir.write("lib.mlb", std::string(100, 'x'));
    const char* cases[] = {
        R"({"lib.mlb":{"model":401}})",
        R"({"lib.mlb":{"devices":[],"modules":[{"name":"A","imageFile":"lib.mlb","offset":90,"size":20}]}})",
        R"({"lib.mlb":{"devices":[],"modules":[{"name":"A","imageFile":"none.mlb","offset":0,"size":20}]}})",
    };
    for (const char* json : cases) {
        ManifestInfo info;
        std::string err;
        // A broken library must give an empty profile list and an error text together, so that a
        // caller can rely on either sign.
        EXPECT_TRUE(loadManifest(dir.write("manifest.json", json), &info, &err).empty()) << json;
        EXPECT_FALSE(err.empty()) << json;
    }
}

TEST(GeneratorManifest, VariantIdIsTheModuleIdOfTheModelsLibrary)
{
    VirtualHost h(manifestConfig(401, "7.01a"));
    // Each call makes a new selection, because the id is read from the answer's address bytes. The
    // empty string keeps the lambda from indexing a list without frames.
    auto variantOf = [&] {
        const auto a = h.exchange(0x31, h.select("system", 0));
        EXPECT_EQ(a.size(), 1u);
        return a.empty() ? std::string() : std::string(a[0].begin() + 4, a[0].begin() + 7);
    };
    EXPECT_EQ(variantOf(), "401");
    // The identity is changed inside the running core, without a new configuration, and the next
    // selection must already use it.
    h.core.identity().model = 505;
    EXPECT_EQ(variantOf(), "505") << "follows a model change";
    // With the manifest id switched off, the answer falls back to the configured variant bytes.
    h.core.identity().variantFromManifest = false;
    EXPECT_EQ(variantOf(), "\x0A\x0B\x0C");

    CliOptions o;
    ASSERT_TRUE(parseCli({"--com", "/tmp/x/COM7", "--manifest", generated() + "/manifest.json", "--variant", "010203"},
                         &o, nullptr));
    EXPECT_FALSE(o.config.identity.variantFromManifest) << "--variant wins over the manifest";
}

TEST(GeneratorManifest, OutdatedMonitorLoaderIsMissingUntilUploaded)
{
    // The library's monitor is 7.02a. Firmware of the same or a newer version already has the
    // loader, so the selection succeeds at once.
    for (const char* fw : {"7.02a", "7.03a"}) {
        VirtualHost h(manifestConfig(401, fw));
        EXPECT_EQ(h.exchange(0x31, h.select("QM401MON", 0))[0][3], 1) << fw;
    }

    Config cfg = manifestConfig(401, "7.01a");
    // The image is taken out of the configuration as the library holds it, header included, since
    // the upload check reads the name and id from there.
    const Bytes loader = *cfg.manifest.moduleImageFor(401, "QM401MON  ");
    VirtualHost h(cfg);
    auto a = h.exchange(0x31, h.select("QM401MON", 0));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0][3], 2) << "older firmware than the library's monitor";
    EXPECT_EQ(std::string(a[0].begin() + 4, a[0].begin() + 7), "401");

    // Selecting the system module switches the writes that follow to module upload. Without this
    // step the blocks would not be taken as a module.
    h.exchange(0x31, h.select("system", 0));
    // The loader is 128 bytes long, so the loop sends one short block. In the log line below, id
    // 343031 is the text 401 in hex.
    for (std::uint32_t off = 0; off < loader.size(); off += 256)
        h.exchange(0x80, uploadBlock(off, loader, std::min<std::size_t>(256, loader.size() - off)));
    EXPECT_TRUE(h.logHas("UPLOAD module name=\"QM401MON  \" id=343031 len=128 dups=0 check=ok"));
    a = h.exchange(0x31, h.select("QM401MON", 0));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0][3], 1);

    // The monitor itself, as chk4mon sends it: the image without its header,
    // the identity bytes at 624, then 0xFF up to 32768.
    const Bytes& image = *cfg.manifest.moduleImageFor(401, "MONITOR   ");
    // The full 32768 bytes go out as 128 blocks of 256. The image covers 0 to 19999, and the rest
    // stays FF, which the log reports as the tail.
    Bytes sent(32768, 0xFF);
    std::copy(image.begin() + 32, image.end(), sent.begin());
    // Serial 1234 becomes D2 04. With the first nine identity bytes behind it, the block matches
    // the configured identity, and the log confirms that with pers=ok.
    sent[624] = 1234 & 0xFF;
    sent[625] = 1234 >> 8;
    for (int i = 0; i < 9; ++i)
        sent[626 + i] = static_cast<std::uint8_t>(0x40 + i);
    for (std::uint32_t off = 0; off < sent.size(); off += 256)
        h.exchange(0x80, uploadBlock(off, sent, 256));
    EXPECT_TRUE(h.logHas("MONITOR complete 0..32767 pers=ok fw=7.02a tail=ok"));
    // After the complete upload the simulator must run as the new version. The last log entry
    // belongs to the version answer just sent, so its banner shows whether 7.01a became 7.02a.
    EXPECT_TRUE(h.exchange(0x50, {}).size() == 1 && h.logHas("TX 20 code=04 ad=00D204 data=") &&
                h.core.log().back().find("banner=\"QM-401 v7.02a 29-10-05\"") != std::string::npos)
        << h.core.log().back();
}

TEST(GeneratorManifest, SelectionPicksTheDeviceAmongAModulesDevices)
{
    struct Row {
        std::uint32_t size;
        const char* idents;
        int code;
        std::size_t mainSize;
    };
    // The three devices share one module name, so size and idents have to tell them apart. In the
    // last row the size picks the 27C256, whose idents then fail the check asked for by option bit
    // 0x08, giving code 6.
    const Row rows[] = {
        {32768, "1E 8C", 1, 32768},    // 27C256
        {65536, "1E 0D", 1, 65536},    // 27C512
        {131072, "1E F1", 1, 131072},  // 27C1024
        {32768, "1E 0D", 6, 32768},    // a 27C256 socket asked for other idents
    };
    // One host serves all the rows, so each selection also has to replace the chip left by the row
    // before.
    VirtualHost h(manifestConfig(401, "7.01a"));
    for (const Row& r : rows) {
        const auto a = h.exchange(0x31, selectDevice(h, "EPROM27", 0x0A, r.size, hex(r.idents)));
        ASSERT_EQ(a.size(), 1u) << r.size;
        EXPECT_EQ(a[0][3], r.code) << r.size << " " << r.idents;
        EXPECT_EQ(h.core.memory("EPROM27").main.size(), r.mainSize) << r.size;
    }

    // The chip stays while the host keeps selecting it.
    h.exchange(0x31, selectDevice(h, "EPROM27", 0x0A, 65536, hex("1E 0D")));
    h.exchange(0x80, h.write(0, 0x100, Bytes(16, 0x12)));
    h.exchange(0x31, selectDevice(h, "EPROM27", 0x0A, 65536, hex("1E 0D")));
    // The 0x12 must still be there after the identical selection. A chip that was set up anew
    // would read FF.
    EXPECT_EQ(h.core.memory("EPROM27").main[0x100], 0x12);
}

}  // namespace
}  // namespace progsim::test
