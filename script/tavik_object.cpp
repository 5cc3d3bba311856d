/*
 * Passes script property accesses and method calls on to the executor that setExecMode selected.
 * Integer arguments go through intArg first, and a method returns without touching the executor
 * when one of them is refused. The other arguments are handed on as they are or converted in the
 * call itself. The object only points at the executors it gets from progExe and decompProg; it
 * does not own them.
 */
#include "script/tavik_object.h"

#include <QJSEngine>

#include <cmath>
#include <cstdint>

#include "platform/codepage.h"
#include "script/decomp_prog.h"
#include "script/prog_exe.h"
#include "script/script_execute.h"
#include "script/script_value.h"

// Every forward opens the engine scope, so that the executors can walk the
// script's objects; a call without an executor does nothing.
#define FORWARD(call)                                \
    do {                                             \
        if (!m_executor)                             \
            return;                                  \
        ScriptEngineScope scope(qjsEngine(this));    \
        m_executor->call;                            \
    } while (false)

namespace {

// The value as the integer argument of member: a number that is a whole
// number within 32 bits, signed or unsigned, taken as its 32-bit pattern
// (0xFFFFFFFF is -1).  Anything else (strings, fractions, NaN, null,
// undefined, objects, numbers past 32 bits) raises a TypeError in the
// calling script and answers false.
bool intArg(const QObject* self, const char* member, const char* name, const QJSValue& value, int& out)
{
    // Tested first because toNumber would also convert strings and null, which have to be refused.
    if (value.isNumber()) {
        const double d = value.toNumber();
        if (std::isfinite(d) && d == std::trunc(d) && d >= -2147483648.0 && d <= 4294967295.0) {
            // Goes through int64_t because converting a negative double straight to an unsigned
            // type is undefined. 4294967295 becomes 0xFFFFFFFF and then -1; -1 takes the same path
            // and stays -1.
            out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(d)));
            return true;
        }
    }
    // Strings are shown in quotes, so that the message tells "5", which is refused, from the
    // number 5.
    const QString shown = value.isString() ? QLatin1Char('"') + value.toString() + QLatin1Char('"') : value.toString();
    if (QJSEngine* engine = qjsEngine(self))
        engine->throwError(QJSValue::TypeError, QStringLiteral("%1: %2 must be a whole number of 32 bits, not %3")
                                                    .arg(QLatin1String(member), QLatin1String(name), shown));
    // throwError only leaves the exception pending in the engine and C++ code runs on, so the
    // caller must return at once on false. Without an engine the refusal is silent.
    return false;
}

}  // namespace

// Starts out with the performing executor, so calls work before setExecMode is used; the mode word
// is left as it was.
CScrptObject0::CScrptObject0(QObject* parent) : QObject(parent), m_executor(&progExe())
{
}

void CScrptObject0::setExecMode(int mode, quintptr arg)
{
    // The argument is stored in the executor itself, not in this object, and it means something
    // different in each mode. It is set before the switch, so the selected executor already has it
    // when the next call arrives.
    if (mode == 0) {
        progExe().setModeWord(arg);
        m_executor = &progExe();
    } else if (mode == 1) {
        decompProg().setNotifyWindow(arg);
        m_executor = &decompProg();
    }
}

QString CScrptObject0::chip() const
{
    // The getters cannot use FORWARD, whose bare return gives no value, so they test for the
    // executor themselves and fall back to an empty or false result.
    if (!m_executor)
        return QString();
    return QString::fromStdString(cp1251ToUtf8(m_executor->getChip()));
}

void CScrptObject0::setChip(const QString& name)
{
    // The conversion sits inside the macro's argument, so it runs only when there is an executor.
    FORWARD(setChip(scriptDeviceName(name)));
}

bool CScrptObject0::isConfig() const
{
    return m_executor ? m_executor->getIsConfig() : false;
}

void CScrptObject0::setIsConfig(bool on)
{
    FORWARD(setIsConfig(on));
}

bool CScrptObject0::isEeprom() const
{
    return m_executor ? m_executor->getIsEeprom() : false;
}

void CScrptObject0::setIsEeprom(bool on)
{
    FORWARD(setIsEeprom(on));
}

bool CScrptObject0::isMain() const
{
    return m_executor ? m_executor->getIsMain() : false;
}

void CScrptObject0::setIsMain(bool on)
{
    FORWARD(setIsMain(on));
}

void CScrptObject0::program(const QJSValue& from, const QJSValue& to)
{
    int first = 0;
    int last = 0;
    // The || stops at the first bad argument, so one call raises at most one TypeError. The order
    // of from and to is not checked here; both are passed on as given.
    if (!intArg(this, "program", "from", from, first) || !intArg(this, "program", "to", to, last))
        return;
    FORWARD(program(first, last));
}

void CScrptObject0::compare(const QJSValue& from, const QJSValue& to)
{
    int first = 0;
    int last = 0;
    if (!intArg(this, "compare", "from", from, first) || !intArg(this, "compare", "to", to, last))
        return;
    FORWARD(compare(first, last));
}

void CScrptObject0::reload(const QJSValue& from, const QJSValue& to)
{
    int first = 0;
    int last = 0;
    if (!intArg(this, "reload", "from", from, first) || !intArg(this, "reload", "to", to, last))
        return;
    FORWARD(reload(first, last));
}

void CScrptObject0::read(const QJSValue& from, const QJSValue& to)
{
    int first = 0;
    int last = 0;
    if (!intArg(this, "read", "from", from, first) || !intArg(this, "read", "to", to, last))
        return;
    FORWARD(read(first, last));
}

void CScrptObject0::dataFitCheck()
{
    FORWARD(dataFitCheck());
}

void CScrptObject0::blankCheck()
{
    FORWARD(blankCheck());
}

void CScrptObject0::erase(const QJSValue& value)
{
    // The value goes on unconverted; the scope that FORWARD holds open for the length of the call
    // is what lets an object be walked by its keys.
    FORWARD(erase(value));
}

void CScrptObject0::programProtect(const QJSValue& value)
{
    FORWARD(programProtect(value));
}

void CScrptObject0::unprotectAll()
{
    FORWARD(unprotectAll());
}

void CScrptObject0::programSecret(const QJSValue& value)
{
    FORWARD(programSecret(value));
}

void CScrptObject0::configData(const QJSValue& value)
{
    FORWARD(configData(value));
}

void CScrptObject0::deviceParams(const QJSValue& value)
{
    FORWARD(deviceParams(value));
}

void CScrptObject0::loadEncryptArray(const QJSValue& file)
{
    // Unlike the integer arguments, the file name is not checked for its type: a value of another
    // type is taken as its string form.
    FORWARD(loadEncryptArray(file.toString().toStdString()));
}

void CScrptObject0::programEncrypt()
{
    FORWARD(programEncrypt());
}

void CScrptObject0::load(const QJSValue& file, const QJSValue& from, const QJSValue& to, const QJSValue& offset,
                         const QJSValue& init)
{
    int first = 0;
    int last = 0;
    int skip = 0;
    // All three numbers are checked before the file name is converted, so a bad one stops the load
    // with nothing passed on.
    if (!intArg(this, "load", "from", from, first) || !intArg(this, "load", "to", to, last) ||
        !intArg(this, "load", "offset", offset, skip))
        return;
    // init follows the script language's own truth rules: 0, "" and undefined are false, while the
    // string "0" is true.
    FORWARD(load(file.toString().toStdString(), first, last, skip, init.toBool()));
}

void CScrptObject0::checkTest()
{
    FORWARD(checkTest());
}
