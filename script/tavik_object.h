#pragma once
// CScrptObject0: the object scripts know as "tavik".  It does nothing
// itself: every property access and method call goes to the selected
// executor (mode 0 performs, mode 1 records).  It is made on the script
// thread and only used there.
//
// Members, in this order: chip, isConfig, isEeprom, isMain, program,
// compare, reload, read, dataFitCheck, blankCheck, erase, programProtect,
// unprotectAll, programSecret, configData, deviceParams, loadEncryptArray,
// programEncrypt, load, checkTest.
//
// Integer arguments take numbers that are whole and within 32 bits, signed
// or unsigned (0xFFFFFFFF is -1); any other value, a string of digits
// included, raises a TypeError in the script and reaches no executor.  A
// missing required argument is a script error.  The value arguments may be
// left out (or undefined), and init converts as a Boolean.  Device names are given to the executors as the device list's
// bytes, file names as UTF-8 paths.

#include <QJSValue>
#include <QObject>
#include <QString>

class IScriptExecute;

class CScrptObject0 : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString chip READ chip WRITE setChip)
    Q_PROPERTY(bool isConfig READ isConfig WRITE setIsConfig)
    Q_PROPERTY(bool isEeprom READ isEeprom WRITE setIsEeprom)
    Q_PROPERTY(bool isMain READ isMain WRITE setIsMain)

public:
    explicit CScrptObject0(QObject* parent = nullptr);

    // Mode 0: the performing executor with arg as its mode word; mode 1:
    // the recording one with arg as its notification window; other modes
    // change nothing.
    void setExecMode(int mode, quintptr arg);
    IScriptExecute* executor() const { return m_executor; }

    QString chip() const;
    void setChip(const QString& name);
    bool isConfig() const;
    void setIsConfig(bool on);
    bool isEeprom() const;
    void setIsEeprom(bool on);
    bool isMain() const;
    void setIsMain(bool on);

    Q_INVOKABLE void program(const QJSValue& from, const QJSValue& to);
    Q_INVOKABLE void compare(const QJSValue& from, const QJSValue& to);
    Q_INVOKABLE void reload(const QJSValue& from, const QJSValue& to);
    Q_INVOKABLE void read(const QJSValue& from, const QJSValue& to);
    Q_INVOKABLE void dataFitCheck();
    Q_INVOKABLE void blankCheck();
    Q_INVOKABLE void erase(const QJSValue& value = QJSValue());
    Q_INVOKABLE void programProtect(const QJSValue& value = QJSValue());
    Q_INVOKABLE void unprotectAll();
    Q_INVOKABLE void programSecret(const QJSValue& value = QJSValue());
    Q_INVOKABLE void configData(const QJSValue& value = QJSValue());
    Q_INVOKABLE void deviceParams(const QJSValue& value = QJSValue());
    Q_INVOKABLE void loadEncryptArray(const QJSValue& file);
    Q_INVOKABLE void programEncrypt();
    Q_INVOKABLE void load(const QJSValue& file, const QJSValue& from, const QJSValue& to, const QJSValue& offset,
                          const QJSValue& init);
    Q_INVOKABLE void checkTest();

private:
    IScriptExecute* m_executor;
};
