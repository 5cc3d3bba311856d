/*
 * Turns the argument list into a CliOptions with a simulator Config inside. A single pass over the
 * arguments converts and checks values, loading profile, manifest and rule files as it meets them.
 * The --load texts are only collected in that pass and resolved afterwards, because a later option
 * may still add the profile they name. Everything goes into a local object that is copied to the
 * caller on success, so a failed parse leaves *out as it was.
 */
#include "tests/progsim/cli_options.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace progsim {

namespace {

// The whole string must be a number: for "12x" strtol stops at the x and the result is false. The
// empty string needs its own test because strtol would stop at the terminating NUL at once and
// look successful. On failure *out may already have been overwritten.
bool toLong(const std::string& s, long* out, int base = 10)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    *out = std::strtol(s.c_str(), &end, base);
    return end && *end == '\0';
}

// Blanks, colons and dashes may stand anywhere, even inside a byte: "12-3 4:5A" gives the digits
// 12345A and the bytes 12 34 5A. An odd digit count fails. Text without digits succeeds with no
// bytes, so callers check the size they need.
bool hexBytes(const std::string& s, std::vector<std::uint8_t>* out)
{
    out->clear();
    std::string digits;
    for (char c : s) {
        if (c == ' ' || c == ':' || c == '-')
            continue;
        // isxdigit is undefined for negative values, which a plain char above 0x7F can be.
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        digits.push_back(c);
    }
    if (digits.size() % 2)
        return false;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        out->push_back(static_cast<std::uint8_t>(std::strtol(digits.substr(i, 2).c_str(), nullptr, 16)));
    return true;
}

bool isFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An empty file succeeds with no bytes; false means that it could not be opened.
bool readBytes(const std::string& path, std::vector<std::uint8_t>* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

const char* cliUsage()
{
    return "usage: progsim [--com PATH] [--usb PATH.usb] --model 401|505 --serial N [--fw 7.01a]\n"
           "               [--date 29-10-05] [--variant HEX6] [--id HEX6] [--data HEX28] [--module NAME]...\n"
           "               [--profile NAME|F]... [--manifest F] [--rule R]... [--rules F] [--seed N]\n"
           "               [--baud B|--no-pace] [--tm-mul MS] [--log F] [--log-time] [--dump-dir D]\n"
           "               [--load MODULE[:AREA]=FILE]... [--stats F]\n";
}

// Returns false with the reason in *error, which may be null. Help does not end the pass, so a bad
// argument after --help still fails.
bool parseCli(const std::vector<std::string>& args, CliOptions* out, std::string* error)
{
    CliOptions o;
    // An alias into o, so whatever is set through c travels with the final copy.
    Config& c = o.config;
    std::vector<std::string> loadTexts;
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves the loop index past it, so the value is not parsed as
        // an option.
        auto value = [&](std::string* v) {
            if (i + 1 >= args.size())
                return false;
            *v = args[++i];
            return true;
        };
        std::string v;
        long n = 0;
        // Options without a value must be tested before the !value(&v) branch, which consumes an
        // argument for whatever gets that far. An unknown option is therefore reported as unknown
        // when something follows it, but as lacking a value when it comes last.
        if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--no-pace") {
            c.baud = 0;
        } else if (a == "--log-time") {
            o.logTime = true;
        } else if (!value(&v)) {
            return fail(a.rfind("--", 0) == 0 ? a + " needs a value" : "unexpected argument " + a);
        } else if (a == "--com") {
            o.comPath = v;
        } else if (a == "--usb") {
            o.usbPath = v;
        } else if (a == "--model") {
            if (!toLong(v, &n) || (n != 401 && n != 505))
                return fail("--model takes 401 or 505");
            c.identity.model = static_cast<int>(n);
        } else if (a == "--serial") {
            if (!toLong(v, &n) || n < 0 || n > 65535)
                return fail("--serial takes 0..65535");
            c.identity.serial = static_cast<std::uint16_t>(n);
        } else if (a == "--fw") {
            if (v.size() != 5)
                return fail("--fw takes 5 characters, e.g. 7.01a");
            c.identity.fw = v;
        } else if (a == "--date") {
            c.identity.date = v;
        } else if (a == "--variant" || a == "--id") {
            std::vector<std::uint8_t> b;
            if (!hexBytes(v, &b) || b.size() != 3)
                return fail(a + " takes 3 hex bytes");
            // The size test above makes the copy fit both destinations. An explicit --variant also
            // turns off variantFromManifest, since Firmware::variant() would otherwise prefer the
            // manifest's id.
            auto& dst = a == "--variant" ? c.identity.variantId : c.identity.idBytes;
            std::copy(b.begin(), b.end(), dst.begin());
            if (a == "--variant")
                c.identity.variantFromManifest = false;
        } else if (a == "--data") {
            std::vector<std::uint8_t> b;
            if (!hexBytes(v, &b) || b.size() != 14)
                return fail("--data takes 14 hex bytes");
            std::copy(b.begin(), b.end(), c.identity.data.begin());
        } else if (a == "--module") {
            c.identity.modules.push_back(moduleName(v));
        } else if (a == "--profile") {
            // A built-in profile wins over a file of the same name. For files the error text
            // decides, because the return value is the profile list.
            if (const Profile* p = findBuiltinProfile(v)) {
                c.profiles.push_back(*p);
            } else if (isFile(v)) {
                std::string err;
                auto ps = loadProfilesJson(v, &err);
                if (!err.empty())
                    return fail("--profile " + v + ": " + err);
                c.profiles.insert(c.profiles.end(), ps.begin(), ps.end());
            } else {
                return fail("--profile " + v + ": neither a built-in profile nor a file");
            }
        } else if (a == "--manifest") {
            std::string err;
            auto ps = loadManifest(v, &c.manifest, &err);
            if (!err.empty())
                return fail("--manifest " + v + ": " + err);
            // Appending keeps command line order, which counts: Firmware adds profiles in turn and
            // a later one replaces an earlier one for the same module.
            c.profiles.insert(c.profiles.end(), ps.begin(), ps.end());
        } else if (a == "--rule") {
            Rule r;
            std::string err;
            if (!parseRule(v, &r, &err))
                return fail(err);
            c.rules.push_back(r);
        } else if (a == "--rules") {
            std::string err;
            if (!loadRules(v, &c.rules, &err))
                return fail("--rules " + v + ": " + err);
        } else if (a == "--seed") {
            char* end = nullptr;
            c.seed = std::strtoull(v.c_str(), &end, 10);
            if (!end || *end)
                return fail("--seed takes a number");
        } else if (a == "--baud") {
            if (!toLong(v, &n) || n <= 0)
                return fail("--baud takes a positive rate");
            c.baud = static_cast<int>(n);
        } else if (a == "--tm-mul") {
            if (!toLong(v, &n) || n <= 0)
                return fail("--tm-mul takes milliseconds");
            c.tmMulMs = static_cast<int>(n);
        } else if (a == "--log") {
            o.logPath = v;
        } else if (a == "--dump-dir") {
            o.dumpDir = v;
        } else if (a == "--stats") {
            o.statsPath = v;
        } else if (a == "--load") {
            loadTexts.push_back(v);
        } else {
            return fail("unknown option " + a);
        }
    }
    // Help is accepted without a port, so this comes before the port check.
    if (o.help) {
        *out = o;
        return true;
    }
    // Equal emptiness means that both paths were given or neither was; both cases are refused.
    if (o.comPath.empty() == o.usbPath.empty())
        return fail("give one of --com PATH and --usb PATH.usb");
    c.link = o.comPath.empty() ? LinkKind::Usb : LinkKind::Com;

    // Loads name a module or a profile id; resolved after every profile is known.
    for (const std::string& t : loadTexts) {
        LoadSpec l;
        l.text = t;
        // The first '=' splits, so the file name may contain more of them. "X:main=f.bin" gives eq
        // 6, target "X:main", colon 1, and from these area "main" and target "X".
        const auto eq = t.find('=');
        if (eq == std::string::npos || eq == 0)
            return fail("--load takes MODULE[:AREA]=FILE");
        std::string target = t.substr(0, eq);
        const auto colon = target.find(':');
        if (colon != std::string::npos) {
            l.area = target.substr(colon + 1);
            target = target.substr(0, colon);
        }
        // Without a colon the area keeps its default "main", which passes through the same check.
        bool known = false;
        for (const std::string& n2 : areaNames())
            known = known || n2 == l.area;
        if (!known)
            return fail("--load: unknown area " + l.area);
        l.module = moduleName(target);
        // A profile id overrides the reading as a module name. There is no break, so the last
        // profile with that id decides.
        for (const Profile& p : c.profiles)
            if (p.id == target)
                l.module = p.module;
        if (!readBytes(t.substr(eq + 1), &l.bytes))
            return fail("--load: cannot read " + t.substr(eq + 1));
        o.loads.push_back(l);
    }
    *out = o;
    return true;
}

}  // namespace progsim
