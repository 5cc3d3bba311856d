#pragma once
// Every common global back to its start value: hooks, filter, abort flag,
// progress, report text, language and map, run mode, settings, tone sink.
void resetCommonState();
// Calls resetCommonState before and after every test.
void installStateResetListener();
