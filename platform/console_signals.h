#pragma once
// Ctrl+C, Ctrl+\ and hang-up in console mode: print "^C", raise the flags,
// keep running.

#include <atomic>

void installConsoleSignals(std::atomic<bool>* ctrlCPressed, std::atomic<int>* abortFlag);
void ignoreSigpipe();
