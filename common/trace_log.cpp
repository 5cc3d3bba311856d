/*
 * Builds printf-style trace records and appends them to a file one at a time. The stream operators
 * turn a value into text and go through printf to vprintf, which puts the optional date, time and
 * tag in front and hands one finished string to appendRecord; no descriptor is kept open between
 * calls. Nothing is written while level and mask share no bit. A successful setDir makes them
 * share one through enable, which is why CLogAuto calls setDir before clear.
 */
#include "common/trace_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

const CLogFile::DecModifier CLogFile::dec{};
const CLogFile::HexModifier CLogFile::hex{};
const CLogFile::OctModifier CLogFile::oct{};

// Created before main and never destroyed: a thread that traces while the
// process exits still finds a valid object.
CLogAuto& g_traceLog = *new CLogAuto("log.log", 1);

namespace {

void appendTime(std::string& out, const char* format)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char buf[16];
    // When strftime returns 0 the contents of buf are unspecified, so it is emptied; the record
    // then gets only the separating space.
    if (localtime_r(&now, &local) == nullptr || std::strftime(buf, sizeof buf, format, &local) == 0)
        buf[0] = '\0';
    out += buf;
    out += ' ';
}

// Appends the printf-style text; the stack buffer covers nearly every record.
void appendFormatted(std::string& out, const char* format, va_list args)
{
    char small[512];
    // vsnprintf uses up the list it is given, so each pass works on its own copy and args stays
    // valid for the second pass.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return;
    // n leaves out the terminating NUL: 511 characters still fit into small, 512 need the second
    // pass.
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
        return;
    }
    std::size_t start = out.size();
    // The extra byte is room for the NUL that vsnprintf writes; the last resize takes it off
    // again.
    out.resize(start + static_cast<std::size_t>(n) + 1);
    va_copy(copy, args);
    std::vsnprintf(out.data() + start, static_cast<std::size_t>(n) + 1, format, copy);
    va_end(copy);
    out.resize(start + static_cast<std::size_t>(n));
}

// One open, write and close per record, so the file is complete after each
// record and O_APPEND keeps records of threads and processes whole.
void appendRecord(const std::string& path, const std::string& record)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return;  // the record is lost; the log never reports its own failures
    const char* p = record.data();
    std::size_t left = record.size();
    while (left > 0) {
        // A write may take only part of the record, so the loop goes on from the first byte not
        // yet written.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}

} // namespace

CLogFile::CLogFile(const std::string& fileName, unsigned mask) : path(fileName), mask(mask) {}

CLogFile::~CLogFile() = default;

void CLogFile::printf(const char* format, ...)
{
    if (!isOn())
        return;
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
}

void CLogFile::vprintf(const char* format, va_list args)
{
    // Tested here as well as in printf, because callers can also enter with their own va_list.
    if (!isOn() || path.empty())
        return;
    std::string record;
    if (showDate)
        appendTime(record, "%d/%m/%y");
    if (showTime)
        appendTime(record, "%H:%M:%S");
    if (tag[0] != '\0') {
        record += tag;
        record += ' ';
    }
    appendFormatted(record, format, args);
    appendRecord(path, record);
}

bool CLogFile::setDir(const std::string& dir)
{
    struct stat st {};
    if (dir.empty() || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    std::error_code ec;
    // Absolute now, so a later chdir does not move the log; the normal form
    // makes "log" and "log/" the same path.
    std::filesystem::path full = std::filesystem::absolute(dir + "/" + path, ec);
    if (ec)
        return false;
    path = full.lexically_normal().string();
    enable();
    return true;
}

int CLogFile::clear()
{
    // A log that is off counts as success and its file is left untouched.
    if (!isOn() || path.empty())
        return 0;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    ::close(fd);
    return 0;
}

void CLogFile::enable()
{
    // With a mask of 0 no level could ever satisfy isOn, so bit 0 is taken.
    if (mask == 0)
        mask = 1;
    level = mask;
}

void CLogFile::setTag(const std::string& text)
{
    std::size_t n = text.size() < sizeof tag - 1 ? text.size() : sizeof tag - 1;
    std::memcpy(tag, text.data(), n);
    tag[n] = '\0';
}

CLogFile& CLogFile::operator<<(const Modifier& m)
{
    // The base stays in force for later integers until another modifier or setBase changes it.
    setBase(m.code());
    return *this;
}

CLogFile& CLogFile::operator<<(int value)
{
    // Hex and octal show the two's complement bits, so -1 in base 1 gives ffffffff. Each operator
    // call makes a record of its own, with its own date, time and tag.
    if (base == 1)
        printf("%x", static_cast<unsigned>(value));
    else if (base == 2)
        printf("%o", static_cast<unsigned>(value));
    else
        printf("%d", value);
    return *this;
}

CLogFile& CLogFile::operator<<(unsigned value)
{
    if (base == 1)
        printf("%x", value);
    else if (base == 2)
        printf("%o", value);
    else
        printf("%u", value);
    return *this;
}

CLogFile& CLogFile::operator<<(long value)
{
    if (base == 1)
        printf("%lx", static_cast<unsigned long>(value));
    else if (base == 2)
        printf("%lo", static_cast<unsigned long>(value));
    else
        printf("%ld", value);
    return *this;
}

CLogFile& CLogFile::operator<<(unsigned long value)
{
    if (base == 1)
        printf("%lx", value);
    else if (base == 2)
        printf("%lo", value);
    else
        printf("%lu", value);
    return *this;
}

CLogFile& CLogFile::operator<<(const char* text)
{
    // The text goes in as an argument and not as the format, so a percent sign in it is written
    // literally.
    if (text)
        printf("%s", text);
    return *this;
}

CLogFile& CLogFile::operator<<(const std::string& text)
{
    printf("%.*s", static_cast<int>(text.size()), text.data());
    return *this;
}

CLogAuto::CLogAuto(const std::string& fileName, unsigned mask) : CLogFile(fileName, mask)
{
    // Without a ./log directory setDir fails, the level stays 0 and clear does nothing; with one,
    // the log starts empty in each run.
    setDir("log");
    clear();
}
