/*
 * Keeps one process-wide sink pointer, swapped and read atomically, and never deletes it.
 */
#include "platform/tone_sink.h"

#include <atomic>

namespace {
std::atomic<IToneSink*> g_toneSink{nullptr};
}

void setToneSink(IToneSink* sink) { g_toneSink.store(sink); }

IToneSink* installedToneSink() { return g_toneSink.load(); }
