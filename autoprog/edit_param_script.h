#pragma once
// The device-parameter action's editor: the programming-parameters dialog
// without the file rows, whose OK keeps the edited parameters as the
// action's text instead of the device's.

#include "devdb/gui/edit_params.h"

class CDeviceParamCommand;

class EditParamScrptDlg : public CEditParams {
    Q_OBJECT
public:
    // deviceName as stored (CP1251).
    EditParamScrptDlg(CDeviceParamCommand& action, const std::string& deviceName, QWidget* parent = nullptr);

protected:
    bool hasFileRows() const override { return false; }
    // The parameters into the action; the dialog ends as cancelled.
    void onOK() override;

private:
    CDeviceParamCommand& m_action;
};
