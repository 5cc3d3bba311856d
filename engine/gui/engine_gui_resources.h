#pragma once
// The engine dialogs' bitmaps live in this static library's resources.

void initEngineGuiResources();
