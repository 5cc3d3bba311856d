#pragma once
// Strings, lists and small general helpers.

#include <cstdio>
#include <string>
#include <vector>

// A list of strings split from a text at any character of a delimiter set.
class strlist : public std::vector<std::string> {
public:
    strlist() = default;
    strlist(const std::string& text, const char* delimiters, bool skipEmpty);
    strlist(const char* text, const char* delimiters, bool skipEmpty);
    virtual ~strlist() = default;
    strlist(const strlist&) = default;
    strlist(strlist&&) = default;
    strlist& operator=(const strlist&) = default;
    strlist& operator=(strlist&&) = default;

    // Appends each string of a null-ended array.
    void append(const char* const* items);
};

// An owning list of pointers; with noOwn set it only forgets its elements.
template <class T>
class ptrlist : public std::vector<T*> {
public:
    ptrlist() = default;
    virtual ~ptrlist() { clear(); }
    ptrlist(const ptrlist&) = delete;
    ptrlist& operator=(const ptrlist&) = delete;
    ptrlist(ptrlist&& other) noexcept : std::vector<T*>(std::move(other)), noOwn(other.noOwn) {}
    ptrlist& operator=(ptrlist&& other) noexcept {
        if (this != &other) {
            clear();
            std::vector<T*>::operator=(std::move(other));
            noOwn = other.noOwn;
        }
        return *this;
    }

    void clear() {
        if (!noOwn)
            for (T* p : *this) delete p;
        std::vector<T*>::clear();
    }

    unsigned char noOwn = 0;
};

// Bit n is bit n % 8 of byte n / 8.
int testBit(const unsigned char* bytes, unsigned n);
void toggleBit(unsigned char* bytes, unsigned n);
void setBit(unsigned char* bytes, unsigned n, int on);
void orNotBytes(unsigned char* dst, const unsigned char* src, std::size_t count);
void orBytes(unsigned char* dst, const unsigned char* src, std::size_t count);
void andBytes(unsigned char* dst, const unsigned char* src, std::size_t count);
void andNotBytes(unsigned char* dst, const unsigned char* src, std::size_t count);

// Case-insensitive search; the position in text, or null.
const char* strstri(const char* text, const char* pattern);
// Cuts trailing blanks, TABs, CRs and LFs in place; returns the text after the leading ones.
char* trimInPlace(char* text);
const char* skipBlanks(const char* text);
// Rewrites printf conversions for the current display radix and cell width.
std::string& adaptFormat(std::string& format, bool word);
// Two upper-case digits per byte.
std::string hexEncode(const unsigned char* bytes, std::size_t count);
// Bytes decoded from at most maxDigits hex digits; -1 when they would not fit.
int hexDecode(const char* text, int maxDigits, unsigned char* out, int outSize);
// Opens for reading ("rb") with no message.
FILE* openForRead(const std::string& path);

// atoi without its undefined overflow: blanks, sign, digits, saturated.
int parseInt(const char* text);
