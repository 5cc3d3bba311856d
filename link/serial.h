#pragma once
// Byte transports: one physical port, marked as taken by a named lock, read
// with a time-out, written whole, drained.  0 or a count on success,
// negative on failure; every failure writes its trace line.

#include <memory>
#include <string>

#include "platform/tty_port.h"

class NamedMutex;

class ISerial {
public:
    virtual ~ISerial();
    virtual int close() = 0;
    virtual int read(unsigned char* buf, int n, int ms) = 0;
    virtual int write(const unsigned char* buf, int n) = 0;
    virtual int purge() = 0;
    virtual int flush() = 0;
    virtual std::string getName() = 0;
};

class CSerialBase : public ISerial {
public:
    CSerialBase();
    ~CSerialBase() override;

    int purge() override;
    // Reads byte by byte with 2 ms time-outs until a read does not give 1.
    int flush() override;
    std::string getName() override { return name; }

    // Stores the name and takes the lock of that name (the name itself
    // unless lockName is given), releasing the previous one.  The lock is
    // owned when it was free; otherwise held unowned.
    void setName(const std::string& newName, const std::string& lockName = {});
    void releaseLock();
    bool holdsLock() const;
    bool ownsLock() const;
    const std::string& lockName() const { return m_lockName; }

    std::string name;
    unsigned char isAutoScan = 1;

protected:
    std::unique_ptr<NamedMutex> mutex;
    std::string m_lockName;
};

// A COM port over termios.  Names are logical ("COM3", mapped to a tty by
// the port map) or a path beginning "/dev/", opened as it is.
class CSerial : public CSerialBase {
public:
    CSerial();
    ~CSerial() override;

    int open(const std::string& portName, int baudRate, int byteSize, int parity);
    int open(int n, int baudRate, int byteSize, int parity);
    int close() override;
    int read(unsigned char* buf, int n, int ms) override;
    int write(const unsigned char* buf, int n) override;
    // A stored value: the read time-out is applied by each read.
    int setTimeOut(int ms);

    bool isOpen() const { return m_port.isOpen(); }
    int timeOut() const { return m_timeOut; }
    // The tty path a port name stands for ("" when it is not mapped).
    static std::string devicePath(const std::string& portName);

private:
    TtyPort m_port;
    int m_timeOut = 1;
};
