#pragma once
// Replaces the output hooks with recorders: which channel a message took,
// with its text and flags.

#include <string>
#include <vector>

#include "common/hooks.h"

struct UiCall {
    std::string channel;  // "con", "status", "box" or "message"
    std::string text;
    unsigned flags = 0;   // translate flag, box icon or message flags
    std::string title;    // showMessage only

    bool operator==(const UiCall&) const = default;
};

class UiRecorder {
public:
    explicit UiRecorder(int messageAnswer = 0) : answer(messageAnswer)
    {
        Hooks& h = hooks();
        h.conPrint = [this](const std::string& t) { calls.push_back({"con", t, 0, {}}); };
        h.statusLine = [this](const std::string& t, bool tr) { calls.push_back({"status", t, tr ? 1u : 0u, {}}); };
        h.showBox = [this](const std::string& t, unsigned icon) { calls.push_back({"box", t, icon, {}}); };
        h.showMessage = [this](const std::string& title, const std::string& t, unsigned f) {
            calls.push_back({"message", t, f, title});
            return answer;
        };
    }
    ~UiRecorder() { resetHooks(); }
    UiRecorder(const UiRecorder&) = delete;
    UiRecorder& operator=(const UiRecorder&) = delete;

    int answer;
    std::vector<UiCall> calls;
};
