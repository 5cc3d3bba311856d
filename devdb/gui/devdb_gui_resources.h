#pragma once
// The device dialogs' bitmaps live in this static library's resources.

void initDevdbGuiResources();
