#pragma once
// The script objects of the program: "tavik" (CScrptObject0) with its two
// executors, and "tavikAdv" (CScriptProgObject).  The runner makes them on
// its script thread through the factory installed here.

#include <memory>

#include "script/script_objects.h"

class CScrptObject0;
class CScriptProgObject;

class CScriptObjectSet : public IScriptObjects {
public:
    CScriptObjectSet();
    ~CScriptObjectSet() override;

    QObject* scriptObject() override;
    QObject* progObject() override;
    void setExecMode(int mode, quintptr arg) override;
    IScriptExecute* executor() override;

    CScrptObject0& tavik() { return *m_tavik; }
    CScriptProgObject& tavikAdv() { return *m_adv; }

private:
    std::unique_ptr<CScrptObject0> m_tavik;
    std::unique_ptr<CScriptProgObject> m_adv;
};

// A factory that makes a CScriptObjectSet.
ScriptObjectsFactory scriptObjectSetFactory();
// Installs that factory for CScript::instance(); call it before the first
// instance() call.
void installScriptObjects();
