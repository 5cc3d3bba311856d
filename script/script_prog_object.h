#pragma once
// CScriptProgObject: the advanced script object ("tavikAdv").  Its methods
// run one device operation each and answer its result (0, or negative)
// instead of stopping the script.  The runner resolves the name but never
// publishes it, so scripts of this program cannot reach it; publishing it
// as a named item is all it would need.  Made on the script thread and
// only used there.
//
// An operation the current device does not support shows the error
// "Invalid operation %s for %s" (the member, the device) and answers -1
// without sending anything.

#include <QJSValue>
#include <QObject>
#include <QString>

#include <string>

class CScriptProgObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool confirm READ confirm WRITE setConfirm)
    Q_PROPERTY(QString idents READ idents WRITE setIdents)
    Q_PROPERTY(QString chip READ chip WRITE setChip)
    Q_PROPERTY(int size READ size WRITE setSize)
    Q_PROPERTY(int width READ width WRITE setWidth)

public:
    explicit CScriptProgObject(QObject* parent = nullptr);

    bool confirm() const { return m_confirm; }
    void setConfirm(bool on) { m_confirm = on; }
    QString idents() const;
    void setIdents(const QString&) {}
    QString chip() const;
    void setChip(const QString& name);
    int size() const;
    void setSize(int) {}
    int width() const;
    void setWidth(int) {}

    Q_INVOKABLE int protect(const QJSValue& on);
    Q_INVOKABLE int saveTo(const QJSValue& file, const QJSValue& memType, const QJSValue& from, const QJSValue& to,
                           const QJSValue& ignored, const QJSValue& format);
    Q_INVOKABLE int loadFrom(const QJSValue& file, const QJSValue& memType, const QJSValue& from, const QJSValue& to,
                             const QJSValue& offset, const QJSValue& format, const QJSValue& init);
    Q_INVOKABLE int alert(const QJSValue& text);
    Q_INVOKABLE int load(const QJSValue& file, const QJSValue& format);
    Q_INVOKABLE int save(const QJSValue& file, const QJSValue& format);
    Q_INVOKABLE int compare(const QJSValue& from, const QJSValue& length);
    Q_INVOKABLE int wcheck(const QJSValue& from, const QJSValue& length);
    Q_INVOKABLE int check();
    Q_INVOKABLE int write(const QJSValue& from, const QJSValue& length);
    Q_INVOKABLE int writeEncr();
    Q_INVOKABLE int writeLock(const QJSValue& bit);
    Q_INVOKABLE int writeSecr();
    Q_INVOKABLE int erase();
    Q_INVOKABLE int writeConf();

private:
    // The error report of an operation the device does not support; -1.
    int invalidOperation(const char* member);

    bool m_confirm = false;
};
