/*
 * Turns a script value into name and value pairs and lets a sink make bytes or parameter text of
 * them. enumScriptValue splits an integer into bytes itself, but for an object it asks the engine
 * of the innermost open ScriptEngineScope for the keys, so a scope has to surround the call for
 * that path to be taken. The device-name functions share one convention: a NUL at the end marks a
 * name that Windows-1251 cannot hold.
 */
#include "script/script_value.h"

#include <QJSEngine>
#include <QJSValueIterator>

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/codepage.h"

namespace {

// Kept per thread, so a scope opened on one thread is not seen by a walk on another; null while no
// scope is open.
thread_local QJSEngine* t_engine = nullptr;

struct ScriptParam {
    const char* name;
    int kind;
};

// The first entry of a name decides; duplicates stay as the table has them.
// "tim1" comes last so that scripts can set it too.
const ScriptParam kScriptParams[] = {
    {"tim2", 1}, {"nwr", 1}, {"ndw", 1}, {"vcp", 1}, {"up1", 1}, {"up2", 1}, {"up1", 1},
    {"up2", 1},  {"up3", 1}, {"upr", 1}, {"vcp", 1}, {"vc1", 1}, {"vc2", 1}, {"vcr", 1},
    {"vcb", 1},  {"tim", 1}, {"uhh", 1}, {"ivcc", 2}, {"ivpp", 2}, {"tim1", 1},
};

// Object.keys of the value through its engine; false without a usable one.
bool objectKeys(const QJSValue& value, QJSValue& keys)
{
    QJSEngine* engine = ScriptEngineScope::current();
    if (!engine)
        return false;
    const QJSValue keysFunction = engine->globalObject().property(QStringLiteral("Object")).property(QStringLiteral("keys"));
    if (!keysFunction.isCallable())
        return false;
    keys = keysFunction.call({value});
    // A call that throws comes back as an error value; answering false sends enumScriptValue to
    // its iterator walk instead.
    return !keys.isError() && keys.isArray();
}

}  // namespace

// Remembers the engine that was current, so nested scopes unwind correctly as long as they end in
// reverse order of opening.
ScriptEngineScope::ScriptEngineScope(QJSEngine* engine) : m_previous(t_engine)
{
    t_engine = engine;
}

ScriptEngineScope::~ScriptEngineScope()
{
    t_engine = m_previous;
}

QJSEngine* ScriptEngineScope::current()
{
    return t_engine;
}

bool scriptInt(const QJSValue& value, int32_t* out)
{
    if (!value.isNumber())
        return false;
    const double d = value.toNumber();
    // The range is tested before the cast because converting an out-of-range double to int32_t is
    // undefined. 5.0 passes, while 5.5, NaN and 2147483648 do not.
    if (!std::isfinite(d) || d != std::trunc(d) || d < std::numeric_limits<int32_t>::min() ||
        d > std::numeric_limits<int32_t>::max())
        return false;
    if (out)
        *out = static_cast<int32_t>(d);
    return true;
}

void enumScriptValue(IInsertVal& sink, int max, const QJSValue& value)
{
    if (max <= 0)
        return;
    int32_t i4 = 0;
    if (scriptInt(value, &i4)) {
        const auto bits = static_cast<uint32_t>(i4);
        for (int i = 0; i < 4 && i < max; ++i) {
            // The byte is delivered signed: 200 gives -56 for "0", and CInsertCharArr turns that
            // back into 0xC8 by keeping the low eight bits.
            const auto byte = static_cast<int8_t>(static_cast<uint8_t>(bits >> (8 * i)));
            sink.insert(QString::number(i), QJSValue(static_cast<int>(byte)));
        }
        return;
    }
    if (!value.isObject())
        return;

    int delivered = 0;
    QJSValue keys;
    if (objectKeys(value, keys)) {
        const int n = keys.property(QStringLiteral("length")).toInt();
        for (int i = 0; i < n && delivered < max; ++i, ++delivered) {
            const QString name = keys.property(static_cast<quint32>(i)).toString();
            sink.insert(name, value.property(name));
        }
        // Returns even when there were no keys, so an empty object gives nothing and is not walked
        // a second time by the iterator.
        return;
    }
    // No engine: the iterator also lists non-enumerable properties; an
    // array's length is the one that matters.
    const bool array = value.isArray();
    QJSValueIterator it(value);
    while (delivered < max && it.hasNext()) {
        it.next();
        // Skipped before the count goes up, so an array's length does not use up one of the max
        // places.
        if (array && it.name() == QLatin1String("length"))
            continue;
        sink.insert(it.name(), it.value());
        ++delivered;
    }
}

void CInsertCharArr::insert(const QString& name, const QJSValue& value)
{
    (void)name;
    if (m_count >= m_room)
        return;
    // The preset 0xFF is what strings, null, undefined and objects store; a number such as 300
    // stores 0x2C.
    uint8_t byte = 0xFF;
    if (value.isNumber())
        byte = static_cast<uint8_t>(value.toInt());
    else if (value.isBool())
        byte = value.toBool() ? 0xFF : 0x00;
    m_target[m_count++] = byte;
}

void CInsertPar::insert(const QString& name, const QJSValue& value)
{
    // Holds the value in hundredths, for both kinds. It is wider than 32 bits because an int32
    // times 100 may not fit in one.
    long long scaled = 0;
    int32_t i4 = 0;
    if (scriptInt(value, &i4)) {
        scaled = static_cast<long long>(i4) * 100;
    } else if (value.isNumber()) {
        // The small addition makes up for binary rounding before the truncation: 4.35 * 100 can
        // come out just under 435 and would lose a hundredth.
        const double x = (value.toNumber() + 0.0001) * 100;
        // A value no parameter can hold gives no item rather than an
        // undefined conversion.
        if (!std::isfinite(x) || x <= std::numeric_limits<int32_t>::min() - 1.0 ||
            x >= std::numeric_limits<int32_t>::max() + 1.0)
            return;
        scaled = static_cast<long long>(std::trunc(x));
    } else if (value.isBool()) {
        scaled = value.toBool() ? -1 : 0;
    } else {
        return;
    }
    const std::string key = name.toStdString();
    const int kind = scriptParamKind(key);
    if (kind == 0)
        return;
    char item[96];
    // 5.5 has become 550 and prints as "=05.50". Kind 2 drops the hundredths, so 120 is held as
    // 12000 and prints as "=120".
    if (kind == 1)
        std::snprintf(item, sizeof item, "=%02lld.%02lld", scaled / 100, scaled % 100);
    else
        std::snprintf(item, sizeof item, "=%lld", scaled / 100);
    if (!m_text.empty())
        m_text += ',';
    m_text += key + item;
}

int scriptParamKind(const std::string& name)
{
    for (const ScriptParam& p : kScriptParams)
        if (name == p.name)
            return p.kind;
    return 0;
}

std::string scriptDeviceName(const QString& name)
{
    const std::string utf8 = name.toStdString();
    std::string bytes = utf8ToCp1251(utf8);
    // The round trip finds characters lost in the conversion: if the text does not come back the
    // same, the NUL is added.
    if (cp1251ToUtf8(bytes) != utf8)
        bytes.push_back('\0');
    return bytes;
}

std::string deviceNameForDisplay(const std::string& bytes)
{
    std::string shown = bytes;
    if (!shown.empty() && shown.back() == '\0')
        shown.pop_back();
    return cp1251ToUtf8(shown);
}

bool isValidDeviceName(const std::string& bytes)
{
    // Looks at the whole string, so a NUL in the middle rejects the name as well as one at the
    // end.
    return bytes.find('\0') == std::string::npos;
}
