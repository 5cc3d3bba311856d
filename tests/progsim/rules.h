#pragma once
// Fault and event rules of the simulator.
//
// A rule is one line of blank-separated tokens: a fault (or event) name and
// key=value pairs.  Keys that select frames:
//   fn=XX     host function (high nibble: 00 read, 30 select, 40 params,
//             50 version, 60 re-poll, 80 write/upload); also by name:
//             on=read|sel|par|ver|repoll|write|upload
//   sub=XX    request sub-code        name=NAME  selected module name
//   pa=XXXXXX request address         opt=XX     selection has these option bits
//   nth=N     the N-th frame the other keys match (1-based)
//   frame=N   the N-th frame received (any kind)   from=N  frames N and later
//   count=N   fire at most N times (default 1 with nth/frame, else no limit;
//             0 = no limit)
//   p=F       fire with probability F on each match (seeded by --seed)
// The README lists every fault name and its parameters.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace progsim {

enum class Fault {
    // Answer damage.
    BadCs, Silence, Delay, Drop, Dup, Trunc,
    DataLen, StatusLen, LenLow, RfwLen, RfwSize, BadAddr,
    Stray, Type40, Noise, Lone7F, Even7F,
    // Behaviour.
    ParForever, ProgressForever, Busy, Late, Status, AckMsg, Missing,
    // USB transfers.
    Split, Merge, Zlp, Oversize, Stall, Disconnect,
    // Uploads.
    RefuseMon, KeepVersion, StillMissing, WrongVariant, AckAddr, NoAck,
    // Identity events.
    SetId, SetModel, SetSerial,
};

struct Rule {
    Fault fault = Fault::BadCs;
    std::string text;  // the rule as given

    std::optional<int> fn;
    std::optional<int> sub;
    std::optional<std::string> name;
    std::optional<std::uint32_t> pa;
    std::optional<int> opt;
    std::optional<int> nth;
    std::optional<int> frame;
    std::optional<int> from;
    int count = -1;      // -1: by default
    double p = 0.0;      // 0: deterministic

    std::map<std::string, std::string> args;  // fault parameters

    // Run-time counters.
    int seen = 0;
    int fired = 0;

    long argInt(const std::string& key, long def) const;       // decimal, or 0x.. hex
    long argHex(const std::string& key, long def) const;       // hexadecimal
    std::vector<std::uint8_t> argBytes(const std::string& key) const;  // hex string
    std::string argStr(const std::string& key, const std::string& def) const;
    bool has(const std::string& key) const { return args.count(key) != 0; }
};

// Parses one rule; false with *error set when the text is not a rule.
bool parseRule(const std::string& text, Rule* out, std::string* error);
// A rules file: one rule per line; blank lines and lines starting '#' skipped.
bool loadRules(const std::string& path, std::vector<Rule>* out, std::string* error);

const char* faultName(Fault f);
std::optional<Fault> faultByName(const std::string& name);

}  // namespace progsim
