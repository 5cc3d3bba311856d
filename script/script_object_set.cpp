/*
 * Owns the two script objects and passes executor requests to the first; the pointers it hands out
 * are valid only while the set lives.
 */
#include "script/script_object_set.h"

#include "script/script_prog_object.h"
#include "script/tavik_object.h"

CScriptObjectSet::CScriptObjectSet()
    : m_tavik(std::make_unique<CScrptObject0>()), m_adv(std::make_unique<CScriptProgObject>())
{
}

// Defined here because unique_ptr needs the complete object types to delete them, and the header
// only declares them.
CScriptObjectSet::~CScriptObjectSet() = default;

QObject* CScriptObjectSet::scriptObject()
{
    return m_tavik.get();
}

QObject* CScriptObjectSet::progObject()
{
    return m_adv.get();
}

void CScriptObjectSet::setExecMode(int mode, quintptr arg)
{
    m_tavik->setExecMode(mode, arg);
}

IScriptExecute* CScriptObjectSet::executor()
{
    return m_tavik->executor();
}

ScriptObjectsFactory scriptObjectSetFactory()
{
    return [] { return std::make_unique<CScriptObjectSet>(); };
}

void installScriptObjects()
{
    setScriptObjectsFactory(scriptObjectSetFactory());
}
