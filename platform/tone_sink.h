#pragma once
// Where tones go.  The default (installed by the common layer) plays nothing
// audible but keeps the blocking contract; tests install a recording sink.

class IToneSink {
public:
    virtual ~IToneSink() = default;
    virtual void tone(int hz, int ms) = 0;
};

// nullptr restores the default.
void setToneSink(IToneSink* sink);
// The installed sink, or nullptr when none is.
IToneSink* installedToneSink();
