#pragma once
// The trace log: printf-style records appended to one file, each record one
// open, write and close, so records of threads and processes never interleave
// inside a line.

#include <cstdarg>
#include <string>

class CLogFile {
public:
    class Modifier {
    public:
        virtual ~Modifier() = default;
        virtual int code() const = 0;
    };
    class DecModifier : public Modifier { public: int code() const override { return 0; } };
    class HexModifier : public Modifier { public: int code() const override { return 1; } };
    class OctModifier : public Modifier { public: int code() const override { return 2; } };
    static const DecModifier dec;
    static const HexModifier hex;
    static const OctModifier oct;

    CLogFile(const std::string& fileName, unsigned mask);
    virtual ~CLogFile();

    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void vprintf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

    // Places the file in an existing directory (made absolute now) and enables the log.
    bool setDir(const std::string& dir);
    int clear();
    bool isOn() const { return level != 0 && (level & mask) != 0; }
    void enable();
    void disable() { level = 0; }
    void setLevel(unsigned value) { level = value; }
    void setFileName(const std::string& name) { path = name; }
    void setTag(const std::string& text);  // keeps at most 79 bytes
    void setBase(int code) { base = code; }

    const std::string& getPath() const { return path; }

    CLogFile& operator<<(const Modifier& m);
    CLogFile& operator<<(int value);
    CLogFile& operator<<(unsigned value);
    CLogFile& operator<<(long value);
    CLogFile& operator<<(unsigned long value);
    CLogFile& operator<<(const char* text);
    CLogFile& operator<<(const std::string& text);

    int showDate = 0;
    int showTime = 0;

protected:
    std::string path;
    char tag[80] = {};
    unsigned level = 0;
    unsigned mask;
    int base = 0;
};

class CLogAuto : public CLogFile {
public:
    CLogAuto(const std::string& fileName, unsigned mask);
};

// The program's one trace log: ./log/log.log when ./log exists at start.
// Never destroyed, so threads may trace during exit.
extern CLogAuto& g_traceLog;
