/*
 * Redirects the parameter editor's OK into a script action.
 */
#include "autoprog/edit_param_script.h"

#include "autoprog/prg_commands.h"
#include "devdb/par_base.h"

EditParamScrptDlg::EditParamScrptDlg(CDeviceParamCommand& action, const std::string& deviceName, QWidget* parent)
    : CEditParams(deviceName, false, parent), m_action(action)
{
}

void EditParamScrptDlg::onOK()
{
    std::string text;
    paramsToText(text, false);
    // The text must be taken before done(2), which puts the device's old parameters back.
    m_action.setParamText(text);
    // Cancel's restore: the device keeps its own parameters.
    CEditParams::done(2);
}
