#pragma once
// The editors in the application: their host hooks, the document's editor
// hooks and the view factory of the frame's rows.

void installEditorHooks();
