#pragma once
// A stand-in autoprogramming action carrying only its id, and a factory for
// hooks().createPrgCommand that refuses chosen ids and logs the ids it made.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/prg_command.h"

class FakePrgCommand : public IPrgCommand {
public:
    explicit FakePrgCommand(int id);

    void beginScript() override {}
    std::string toScript() override { return {}; }
    void editParams() override {}
    void setParams(const PrgCommandArgs*) override {}
    IPrgCommand* clone() const override { return new FakePrgCommand(m_descr.id); }
    const PrgCommandDescr* descriptor() const override { return &m_descr; }
    bool hasParams() const override { return false; }
    std::string paramsCaption() const override { return {}; }

private:
    PrgCommandDescr m_descr;
};

struct FakePrgCommandFactory {
    std::set<int> refused;
    std::vector<int> created;  // ids handed out, in order

    // The hook; it refers to this factory, which must outlive its use.
    std::function<IPrgCommand*(int id)> hook();
};
