/*
 * Gives the common editor window typed access to its fuse-map core.
 */
#pragma once
// The fuse-map editor window over JedecEditorCore.

#include "editors/gui/hex_wnd.h"
#include "editors/jedec_core.h"

class CJedecWnd : public CHexWnd {
    Q_OBJECT
public:
    CJedecWnd(IDataExch* exch, CStyles* styles, QWidget* parent = nullptr);

    // Valid because the constructor installs a JedecEditorCore.
    JedecEditorCore& jedecCore() { return static_cast<JedecEditorCore&>(core()); }
};
