// The chip dialog's tests over the generated library: the 27C256 selected,
// the window rectangle cleared.
#pragma once

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "buffers/device_context.h"
#include "common/settings_vars.h"
#include "devdb/ext_base.h"
#include "devdb/gui/chip_list.h"
#include "devdb/gui/select_chip.h"
#include "devdb/par_base.h"
#include "tests/devdb/devdb_fixture.h"
#include "ui/ui_helpers.h"

// Gives each test a private copy of a generated library, loads it with its ext base and makes one
// EPROM the current device. A derived fixture switches libraries by overriding variant(), which
// SetUp asks before it copies. The helpers read the results back through the dialog's device model
// and the global device context.
class SelectChip : public DevdbTest {
protected:
    void SetUp() override
    {
        DevdbTest::SetUp();
        ui::resetUiState();
        copyFixture(dir.path(), variant());
        loadLibrary(dir.path());
        loadExtBase();
        // Keeps a rectangle stored by an earlier test from reaching the next dialog.
        std::fill(std::begin(selectChipWndRect), std::end(selectChipWndRect), 0);
        select("27C256");
    }
    void TearDown() override
    {
        ui::resetUiState();
        DevdbTest::TearDown();
    }
    static std::vector<std::string> deviceNames(const CSelectChipAdv& dlg)
    {
        std::vector<std::string> out;
        const DeviceListModel* m = dlg.deviceList()->deviceModel();
        for (int r = 0; r < m->rowCount(); ++r)
            out.push_back(m->nameText(r).toStdString());
        return out;
    }
    // A null devName gives an empty string, since building a std::string from null is undefined.
    static std::string shownName() { return devCtx().devName ? devCtx().devName : ""; }
    std::string paramText()
    {
        std::string t;
        paramsToText(t, false);
        return t;
    }
    void browse(CSelectChipAdv& dlg, const char* name)
    {
        const DeviceListModel* m = dlg.deviceList()->deviceModel();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->nameText(r) == name) {
                dlg.deviceList()->selectItem(r);
                return;
            }
        // Reached only when no row has the name; the selection is then unchanged.
        ADD_FAILURE() << name;
    }
    virtual const char* variant() const { return "plain"; }
    TempDir dir;
};
