#pragma once
// The advanced dialog's bitmaps live in this static library's resources.

void initAutoprogResources();
