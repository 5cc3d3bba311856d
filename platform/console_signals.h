#pragma once
// Ctrl+C, Ctrl+\ and hang-up in console mode: print "^C", raise the flags,
// make consoleSignalFd readable, keep running.

#include <atomic>

void installConsoleSignals(std::atomic<bool>* ctrlCPressed, std::atomic<int>* abortFlag);
// A descriptor that becomes readable with each signal, for an event loop to
// watch (-1 before installConsoleSignals); drainConsoleSignals empties it.
int consoleSignalFd();
void drainConsoleSignals();
void ignoreSigpipe();
