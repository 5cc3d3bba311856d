#pragma once
// The objects a script run is given: "tavik" (published to every script),
// "tavikAdv" (resolvable but never published) and the executor selection of
// the script object.  The runner creates them through a factory on its
// script thread, which owns them; nothing else touches them.

#include <QtGlobal>

#include <functional>
#include <memory>

class QObject;
class IScriptExecute;

class IScriptObjects {
public:
    virtual ~IScriptObjects() = default;

    // The object published as "tavik"; null publishes nothing.
    virtual QObject* scriptObject() = 0;
    // The object "tavikAdv" resolves to.
    virtual QObject* progObject() = 0;
    // Mode 0 selects the performing executor with arg as its mode word,
    // mode 1 the recording one with arg as its notification window; other
    // modes change nothing.
    virtual void setExecMode(int mode, quintptr arg) = 0;
    // The selected executor, or null.
    virtual IScriptExecute* executor() = 0;
};

using ScriptObjectsFactory = std::function<std::unique_ptr<IScriptObjects>()>;

// The factory CScript::instance() uses; set it before the first instance()
// call.  Without one, scripts run without objects.
void setScriptObjectsFactory(ScriptObjectsFactory factory);
ScriptObjectsFactory scriptObjectsFactory();
