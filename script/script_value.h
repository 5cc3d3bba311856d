#pragma once
// Script values as the executors read them.  enumScriptValue turns a value
// into (name, value) pairs; CInsertCharArr makes bytes of them (the erase,
// protection, secret and configuration data), CInsertPar the parameter text
// of deviceParams ("vcp=05.50,ivcc=120").
//
// Numbers: a number that is integral and within int32 counts as an integer;
// any other number is a floating value.  At top level an integer gives its
// four bytes, lowest first, named "0".."3"; a floating value gives nothing.
// An object or array gives its own enumerable properties in Object.keys
// order (indices ascending, then insertion order).  Anything else gives
// nothing.

#include <QJSValue>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

class QJSEngine;

// A sink of (name, value) pairs.
class IInsertVal {
public:
    virtual ~IInsertVal() = default;
    virtual void insert(const QString& name, const QJSValue& value) = 0;
};

// The engine whose values a script call carries, for the property walk.
// The script objects open a scope around each call they forward; without
// one, objects are walked without the engine (non-enumerable properties
// other than an array's length then count too).
class ScriptEngineScope {
public:
    explicit ScriptEngineScope(QJSEngine* engine);
    ~ScriptEngineScope();
    ScriptEngineScope(const ScriptEngineScope&) = delete;
    ScriptEngineScope& operator=(const ScriptEngineScope&) = delete;

    static QJSEngine* current();

private:
    QJSEngine* m_previous;
};

// True, with the value, for a number that is integral and within int32.
bool scriptInt(const QJSValue& value, int32_t* out = nullptr);

// Delivers at most max pairs of value to sink (max 0: none).
void enumScriptValue(IInsertVal& sink, int max, const QJSValue& value);

// Stores one byte per pair at the target, never more than room: a number
// gives the low byte of its ToInt32, a Boolean 0xFF (true) or 0x00, anything
// else 0xFF.
class CInsertCharArr : public IInsertVal {
public:
    CInsertCharArr(uint8_t* target, std::size_t room) : m_target(target), m_room(room) {}
    void insert(const QString& name, const QJSValue& value) override;
    // Bytes stored so far.
    std::size_t count() const { return m_count; }

private:
    uint8_t* m_target;
    std::size_t m_room;
    std::size_t m_count = 0;
};

// Builds the parameter text: each pair whose name the script parameter
// table holds (exact case) gives one item, joined with ",".
class CInsertPar : public IInsertVal {
public:
    void insert(const QString& name, const QJSValue& value) override;
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

// The kind of a script parameter name: 1 "%s=%02d.%02d", 2 "%s=%d", 0 none.
int scriptParamKind(const std::string& name);

// The most pairs a byte-array call and deviceParams take.
inline constexpr int kScriptArrayMax = 128;
inline constexpr int kScriptParamsMax = 16;

// A device name from a script as the device list's bytes (Windows-1251).
// A name with a character that code page cannot hold is given a NUL byte at
// the end, which no device name holds, so that it matches no device; the
// executors show it without that byte.
std::string scriptDeviceName(const QString& name);
// The bytes of a device name for display (UTF-8), without the NUL mark.
std::string deviceNameForDisplay(const std::string& bytes);
// Whether the bytes can name a device (no NUL mark).
bool isValidDeviceName(const std::string& bytes);
