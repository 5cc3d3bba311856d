#pragma once
// Process-wide named locks: lock files in runtimeDir() held with flock.

#include <string>

class NamedMutex {
public:
    NamedMutex() = default;
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Takes the lock when it is free (owned() true).  When another holder has
    // it, the object exists unowned.  False only when the lock file cannot be
    // opened (the runtime directory is refused); error() tells why.
    bool create(const std::string& name);
    void release();

    bool owned() const { return m_owned; }
    const std::string& error() const { return m_error; }

    // True when any holder, another descriptor of this process included, has it.
    static bool exists(const std::string& name);
    // The lock file that stands for a name.
    static std::string lockPath(const std::string& name);

private:
    int m_fd = -1;
    bool m_owned = false;
    std::string m_error;
};
