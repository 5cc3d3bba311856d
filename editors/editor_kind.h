#pragma once
// Which editor and header strip a view holds for a device class.

#include <cstdint>

enum class EditorKind { Hex, Jedec, Plm };

// Class 8 gets the PLM table editor unless the fuse-map editor is asked
// for; classes above 8 the fuse-map editor; the rest the hex editor.
EditorKind selectEditorKind(uint32_t devClass, int useJedecEditor);
