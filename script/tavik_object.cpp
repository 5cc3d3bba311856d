#include "script/tavik_object.h"

#include <QJSEngine>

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

CScrptObject0::CScrptObject0(QObject* parent) : QObject(parent), m_executor(&progExe())
{
}

void CScrptObject0::setExecMode(int mode, quintptr arg)
{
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
    if (!m_executor)
        return QString();
    return QString::fromStdString(cp1251ToUtf8(m_executor->getChip()));
}

void CScrptObject0::setChip(const QString& name)
{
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
    FORWARD(program(from.toInt(), to.toInt()));
}

void CScrptObject0::compare(const QJSValue& from, const QJSValue& to)
{
    FORWARD(compare(from.toInt(), to.toInt()));
}

void CScrptObject0::reload(const QJSValue& from, const QJSValue& to)
{
    FORWARD(reload(from.toInt(), to.toInt()));
}

void CScrptObject0::read(const QJSValue& from, const QJSValue& to)
{
    FORWARD(read(from.toInt(), to.toInt()));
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
    FORWARD(loadEncryptArray(file.toString().toStdString()));
}

void CScrptObject0::programEncrypt()
{
    FORWARD(programEncrypt());
}

void CScrptObject0::load(const QJSValue& file, const QJSValue& from, const QJSValue& to, const QJSValue& offset,
                         const QJSValue& init)
{
    FORWARD(load(file.toString().toStdString(), from.toInt(), to.toInt(), offset.toInt(), init.toBool()));
}

void CScrptObject0::checkTest()
{
    FORWARD(checkTest());
}
