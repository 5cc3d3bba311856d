/*
 * Builds the fuse-map window by handing the base a JedecEditorCore.
 */
#include "editors/gui/jedec_wnd.h"

CJedecWnd::CJedecWnd(IDataExch* exch, CStyles* styles, QWidget* parent)
    : CHexWnd(exch, styles, parent, std::make_unique<JedecEditorCore>())
{
}
