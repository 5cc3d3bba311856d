#pragma once
// The editors in the application: their host hooks, the document's editor
// hooks and the view factory of the frame's rows.

void installEditorHooks();
// The frame's rows as real views: CMainHexView, CEepromHexView, CJedecView.
void installEditorViews();

class CHexWnd;
class QWidget;
// The editor of a row's view; null for a placeholder or any other widget.
CHexWnd* rowEditor(QWidget* row);
