#pragma once
// The product's packet port over the programmer simulator's core on a
// virtual clock: a read that finds nothing jumps the clock straight to the
// simulator's next output or to the end of its wait, so time-out paths at
// the default tm_mul of 80 cost no real time.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "link/link_context.h"
#include "link/packet_port.h"
#include "tests/progsim/log_check.h"
#include "tests/progsim/progsim_core.h"
#include "tests/progsim/rules.h"

class SimPort : public IISerial {
public:
    explicit SimPort(progsim::Config cfg) : core(std::move(cfg)) {}
    ~SimPort() override
    {
        for (const std::string& line : takeUnexpectedErrors())
            ADD_FAILURE() << "simulator: " << line;
    }

    void resetRx() override { m_rx.clear(); }
    int open() override { return 0; }
    int open(int) override { return 0; }
    int close() override { return 0; }
    int writePacket(const std::vector<unsigned char>& frame) override
    {
        core.feed(frame, now);
        return 0;
    }
    int readByte(int units) override
    {
        unitsAsked.push_back(units);
        const progsim::Micros deadline = now + static_cast<progsim::Micros>(units) * g_link.tm_mul * 1000;
        while (m_rx.empty()) {
            const progsim::Micros due = core.nextDueTime();
            if (due > deadline) {
                now = deadline;
                return S_TMO;
            }
            now = std::max(now, due);
            collect();
        }
        int b = m_rx.front();
        m_rx.pop_front();
        return b;
    }
    int purge() override
    {
        collect();
        m_rx.clear();
        return 0;
    }
    int drain() override { return purge(); }
    int resetPipes() override { return 0; }
    std::string getName() override { return name; }
    void setAutoScan(int) override {}

    // Lets time pass between exchanges, as a real caller would.
    void advanceMs(int ms)
    {
        now += static_cast<progsim::Micros>(ms) * 1000;
        core.advance(now);
    }
    bool addRule(const std::string& text)
    {
        progsim::Rule r;
        std::string err;
        if (!progsim::parseRule(text, &r, &err))
            return false;
        core.addRule(r);
        return true;
    }
    // Log lines that begin with prefix.
    int logCount(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& l : core.log())
            n += l.compare(0, prefix.size(), prefix) == 0;
        return n;
    }

    // Complaints the test causes on purpose (prefixes of "ERR" lines); the
    // others are unexpected.
    void expectError(const std::string& prefix) { m_errors.expectError(prefix); }
    std::vector<std::string> takeUnexpectedErrors() { return m_errors.takeUnexpected(core.log()); }

    progsim::Core core;
    progsim::Micros now = 0;
    std::vector<int> unitsAsked;
    std::string name = "COM7";

private:
    void collect()
    {
        const std::vector<uint8_t> out = core.poll(now);
        m_rx.insert(m_rx.end(), out.begin(), out.end());
    }

    std::deque<int> m_rx;
    progsim::ErrorWatch m_errors;
};
