/*
 * Answers the autoprogramming code's questions about the device from plain public fields. An
 * object installs itself when built and puts null back when destroyed, so it must outlive the code
 * under test, and two must not overlap. Tests change the fields at will, since each getter reads
 * them anew, and `log` keeps the order of the parameter calls.
 */
#pragma once
// The device facts of the autoprogramming tests, installed for a scope.

#include <set>
#include <string>
#include <vector>

#include "autoprog/autoprog_device.h"

class FakeDevice : public IAutoprogDevice {
public:
    FakeDevice() { setAutoprogDevice(this); }
    ~FakeDevice() override { setAutoprogDevice(nullptr); }
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;

    bool deviceKnown(const std::string& name) override { return known.count(name) != 0; }
    std::string deviceName() override { return name; }
    uint32_t devSize() override { return size; }
    bool hasConfig() override { return !config.empty(); }
    std::vector<uint8_t> configBytes() override { return config; }
    int eraseKind() override { return erase; }
    bool isJedecDevice() override { return jedec; }
    bool isActionAvailable(int id) override { return unavailable.count(id) == 0; }
    std::string paramsToText() override
    {
        // Logged even though nothing changes, so a test can check when the parameters were read.
        log.push_back("toText");
        return params;
    }
    void paramsFromText(const std::string& text) override
    {
        log.push_back("fromText " + text);
        params = text;
    }

    std::set<std::string> known{"27C256", "PIC16F84", "AM29F010"};
    std::string name = "27C256";
    uint32_t size = 0x8000;
    std::vector<uint8_t> config;
    int erase = 0x20;
    bool jedec = false;
    // Lists the refused action ids; while it is empty, every action is available.
    std::set<int> unavailable;
    std::string params;
    std::vector<std::string> log;
};
