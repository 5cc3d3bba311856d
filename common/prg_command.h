#pragma once
// An action of the advanced autoprogramming list.  The settings store owns the
// list; the classes come with autoprogramming.

#include <string>

struct PrgCommandDescr {
    int id;
    const char* caption;     // null ends a table
    const char* scriptName;  // null or empty when the action has no script method
};

// The arguments of a recorded script call; each action class reads its own.
struct PrgCommandArgs;

class IPrgCommand {
public:
    virtual ~IPrgCommand() = default;
    virtual void beginScript() = 0;
    virtual std::string toScript() = 0;
    virtual void editParams() = 0;
    virtual void setParams(const PrgCommandArgs* args) = 0;
    virtual IPrgCommand* clone() const = 0;
    virtual const PrgCommandDescr* descriptor() const = 0;
    virtual bool hasParams() const = 0;
    virtual std::string paramsCaption() const = 0;
};
