/*
 * Turns the text form of fault and event rules into Rule values and answers lookups of their
 * parameters. loadRules() hands each rule line of a file to parseRule(), which splits it into
 * tokens, sets the selecting fields and leaves other key=value pairs as text in args. That text is
 * converted only when an arg getter asks for it, so a malformed number yields the caller's
 * default, not a parse error.
 */
#include "tests/progsim/rules.h"

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace progsim {

namespace {

struct FaultNameEntry {
    Fault fault;
    const char* name;
};

// Both lookups scan this table linearly, so its order is free. A Fault without an entry cannot be
// named in a rule and prints as "?".
const FaultNameEntry kFaults[] = {
    {Fault::BadCs, "badcs"},
    {Fault::Silence, "silence"},
    {Fault::Delay, "delay"},
    {Fault::Drop, "drop"},
    {Fault::Dup, "dup"},
    {Fault::Trunc, "trunc"},
    {Fault::DataLen, "datalen"},
    {Fault::StatusLen, "statuslen"},
    {Fault::LenLow, "lenlow"},
    {Fault::RfwLen, "rfwlen"},
    {Fault::RfwSize, "rfwsize"},
    {Fault::BadAddr, "badaddr"},
    {Fault::Stray, "stray"},
    {Fault::Type40, "type40"},
    {Fault::Noise, "noise"},
    {Fault::Lone7F, "lone7f"},
    {Fault::Even7F, "even7f"},
    {Fault::ParForever, "parforever"},
    {Fault::ProgressForever, "progressforever"},
    {Fault::Busy, "busy"},
    {Fault::Late, "late"},
    {Fault::Status, "status"},
    {Fault::AckMsg, "ackmsg"},
    {Fault::Missing, "missing"},
    {Fault::Split, "split"},
    {Fault::Merge, "merge"},
    {Fault::Zlp, "zlp"},
    {Fault::Oversize, "oversize"},
    {Fault::Stall, "stall"},
    {Fault::Disconnect, "disconnect"},
    {Fault::RefuseMon, "refusemon"},
    {Fault::KeepVersion, "keepversion"},
    {Fault::StillMissing, "stillmissing"},
    {Fault::WrongVariant, "wrongvariant"},
    {Fault::AckAddr, "ackaddr"},
    {Fault::NoAck, "noack"},
    {Fault::SetId, "setid"},
    {Fault::SetModel, "setmodel"},
    {Fault::SetSerial, "setserial"},
};

// The low nibble is zero, as in a stored fn= value, so on=write and fn=85 both give 0x80.
const struct {
    const char* name;
    int fn;
} kFunctions[] = {
    {"read", 0x00}, {"sel", 0x30}, {"par", 0x40}, {"ver", 0x50},
    {"repoll", 0x60}, {"write", 0x80}, {"upload", 0x80},
};

// Succeeds only when strtol consumes the whole text, so "12x" and "" fail. Base 0 here means
// decimal unless a 0x prefix is followed by something: "0x1F" gives 31, while "010" gives 10, not
// octal 8. The output may be written even on failure, so callers test the result first.
bool parseLong(const std::string& s, int base, long* out)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    const char* p = s.c_str();
    if (base == 0 && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        base = 16;
    else if (base == 0)
        base = 10;
    if (base == 16 && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        p += 2;
    *out = std::strtol(p, &end, base);
    return end && *end == '\0' && end != p;
}

}  // namespace

// An absent key and an unparsable value both give def; has() tells them apart.
long Rule::argInt(const std::string& key, long def) const
{
    auto it = args.find(key);
    long v = 0;
    return it != args.end() && parseLong(it->second, 0, &v) ? v : def;
}

// Bare digits are hexadecimal: "10" gives 16 here but 10 from argInt().
long Rule::argHex(const std::string& key, long def) const
{
    auto it = args.find(key);
    long v = 0;
    return it != args.end() && parseLong(it->second, 16, &v) ? v : def;
}

std::vector<std::uint8_t> Rule::argBytes(const std::string& key) const
{
    std::vector<std::uint8_t> out;
    auto it = args.find(key);
    if (it == args.end())
        return out;
    // Separators are dropped before pairing, so "7F 0A" and "7F:0A" give the same two bytes. An
    // odd last digit is left out: "7F0" gives just 7F.
    std::string digits;
    for (char c : it->second)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits.push_back(c);
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::strtol(digits.substr(i, 2).c_str(), nullptr, 16)));
    return out;
}

std::string Rule::argStr(const std::string& key, const std::string& def) const
{
    auto it = args.find(key);
    return it != args.end() ? it->second : def;
}

const char* faultName(Fault f)
{
    for (const auto& e : kFaults)
        if (e.fault == f)
            return e.name;
    return "?";
}

std::optional<Fault> faultByName(const std::string& name)
{
    for (const auto& e : kFaults)
        if (name == e.name)
            return e.fault;
    return std::nullopt;
}

// The result is assigned only after every token has passed, so a failed call leaves the caller's
// rule untouched. A key given twice keeps its last value.
bool parseRule(const std::string& text, Rule* out, std::string* error)
{
    Rule r;
    r.text = text;
    bool haveFault = false;
    auto fail = [&](const std::string& why) {
        if (error)
            *error = "rule \"" + text + "\": " + why;
        return false;
    };
    // Blank-separated tokens; double quotes keep blanks inside a value.
    std::vector<std::string> tokens;
    std::string cur;
    // The flag any records that a token has begun, which an empty cur could not show for a quoted
    // empty token; runs of blanks thus add no tokens.
    bool quoted = false, any = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any)
                tokens.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur.push_back(c);
            any = true;
        }
    }
    if (quoted)
        return fail("unterminated quote");
    if (any)
        tokens.push_back(cur);
    for (const std::string& tok : tokens) {
        // The first '=' splits the token, so a value may hold further '=' signs. A token without
        // one must be a fault name.
        const auto eq = tok.find('=');
        if (eq == std::string::npos) {
            const auto f = faultByName(tok);
            if (!f)
                return fail("unknown fault " + tok);
            if (haveFault)
                return fail("two faults");
            r.fault = *f;
            haveFault = true;
            continue;
        }
        const std::string key = tok.substr(0, eq);
        const std::string val = tok.substr(eq + 1);
        long n = 0;
        if (key == "fault") {
            const auto f = faultByName(val);
            if (!f)
                return fail("unknown fault " + val);
            r.fault = *f;
            haveFault = true;
        } else if (key == "fn") {
            if (!parseLong(val, 16, &n))
                return fail("bad fn");
            // The low nibble of a frame's function byte carries high length bits, so only the high
            // nibble is kept: fn=85 becomes 0x80.
            r.fn = static_cast<int>(n & 0xF0);
        } else if (key == "on") {
            bool found = false;
            for (const auto& e : kFunctions)
                if (val == e.name) {
                    r.fn = e.fn;
                    found = true;
                }
            if (!found)
                return fail("unknown function " + val);
        } else if (key == "sub") {
            if (!parseLong(val, 16, &n))
                return fail("bad sub");
            r.sub = static_cast<int>(n);
        } else if (key == "pa") {
            if (!parseLong(val, 16, &n))
                return fail("bad pa");
            r.pa = static_cast<std::uint32_t>(n);
        } else if (key == "opt") {
            if (!parseLong(val, 16, &n))
                return fail("bad opt");
            r.opt = static_cast<int>(n);
        } else if (key == "name") {
            r.name = val;
        } else if (key == "nth" || key == "frame" || key == "from" || key == "count") {
            // Refusing negative numbers keeps count's -1 free to mean that no count was given.
            if (!parseLong(val, 10, &n) || n < 0)
                return fail("bad " + key);
            if (key == "nth")
                r.nth = static_cast<int>(n);
            else if (key == "frame")
                r.frame = static_cast<int>(n);
            else if (key == "from")
                r.from = static_cast<int>(n);
            else
                r.count = static_cast<int>(n);
        } else if (key == "p") {
            char* end = nullptr;
            r.p = std::strtod(val.c_str(), &end);
            if (!end || *end || r.p < 0 || r.p > 1)
                return fail("bad p");
        } else {
            // Any other key becomes a fault parameter, unchecked; a new selector needs its own
            // branch above or it lands here.
            r.args[key] = val;
        }
    }
    if (!haveFault)
        return fail("no fault named");
    *out = r;
    return true;
}

// Appends to the vector, so several files can be loaded in turn. Reading stops at the first bad
// line, and the rules before it stay.
bool loadRules(const std::string& path, std::vector<Rule>* out, std::string* error)
{
    std::ifstream in(path);
    if (!in) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::size_t i = line.find_first_not_of(" \t\r");
        if (i == std::string::npos || line[i] == '#')
            continue;
        // parseRule() does not treat '\r' as a separator, so in a CRLF file it would stick to the
        // last token. The character at i is neither blank nor '\r', so trimming stops there and
        // substr(i) stays valid.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        Rule r;
        if (!parseRule(line.substr(i), &r, error))
            return false;
        out->push_back(r);
    }
    return true;
}

}  // namespace progsim
