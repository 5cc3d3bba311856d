#pragma once
// Bindings of variables to stored settings values: each converts its
// variable to and from the text stored under its name.

#include <atomic>
#include <cstddef>
#include <string>

class IStoreVar {
public:
    virtual ~IStoreVar() = default;
    // Sets the bound variable from its stored text.
    virtual void fromString(const std::string& value) = 0;
    // The stored text of the variable; valid until the next call.
    virtual const std::string& toString() = 0;
    // The value name; "subkey\name" for a value in a subkey.
    virtual const std::string& getName() = 0;
    // Whether the value belongs to the connected port.
    virtual bool isPerPort() const { return false; }
};

class CStoreVar : public IStoreVar {
public:
    explicit CStoreVar(const std::string& valueName) : name(valueName) {}
    const std::string& getName() override { return name; }

protected:
    std::string name;
    std::string text;  // what toString hands out
};

// Decimal "%d"; a text that is not a number reads as 0.
class CStoreInt : public CStoreVar {
public:
    CStoreInt(const std::string& valueName, int* var);
    // For the settings other threads read (optLang).
    CStoreInt(const std::string& valueName, std::atomic<int>* var);
    void fromString(const std::string& value) override;
    const std::string& toString() override;

private:
    int* plain = nullptr;
    std::atomic<int>* shared = nullptr;
};

class CStoreStr : public CStoreVar {
public:
    CStoreStr(const std::string& valueName, std::string* var) : CStoreVar(valueName), str(var) {}
    void fromString(const std::string& value) override { *str = value; }
    const std::string& toString() override;

protected:
    std::string* str;
};

// size bytes as 2 x size upper-case hex digits; a short text, or one that
// stops at a non-hex character, changes only the leading bytes.
class CStoreData : public CStoreVar {
public:
    CStoreData(const std::string& valueName, void* bytes, std::size_t size);
    void fromString(const std::string& value) override;
    const std::string& toString() override;

private:
    unsigned char* data;
    std::size_t size;
};

// A string stored per port: once the programmer has answered the version
// query its name is "<port>\<name>", before that the plain name.
class CStorePortStr : public CStoreStr {
public:
    CStorePortStr(const std::string& valueName, std::string* var) : CStoreStr(valueName, var) {}
    const std::string& getName() override;
    bool isPerPort() const override { return true; }

private:
    std::string fullName;
};
