/*
 * Picks a view's editor by device class; the flag matters only for class 8.
 */
#include "editors/editor_kind.h"

EditorKind selectEditorKind(uint32_t devClass, int useJedecEditor)
{
    if (devClass < 8)
        return EditorKind::Hex;
    if (devClass == 8 && useJedecEditor == 0)
        return EditorKind::Plm;
    return EditorKind::Jedec;
}
