/*
 * Turns bound variables into settings text and back. Results are built in members of the binding,
 * so each call overwrites the text or name returned before.
 */
#include "common/store_var.h"

#include <climits>

#include "common/hooks.h"
#include "common/strings.h"

CStoreInt::CStoreInt(const std::string& valueName, int* var) : CStoreVar(valueName), plain(var) {}

CStoreInt::CStoreInt(const std::string& valueName, std::atomic<int>* var)
    : CStoreVar(valueName), shared(var)
{
}

void CStoreInt::fromString(const std::string& value)
{
    int parsed = parseInt(value.c_str());
    // Each constructor sets just one of the two pointers, so a null shared means plain is valid.
    if (shared)
        shared->store(parsed);
    else
        *plain = parsed;
}

const std::string& CStoreInt::toString()
{
    text = std::to_string(shared ? shared->load() : *plain);
    return text;
}

const std::string& CStoreStr::toString()
{
    text = *str;
    return text;
}

CStoreData::CStoreData(const std::string& valueName, void* bytes, std::size_t byteCount)
    : CStoreVar(valueName), data(static_cast<unsigned char*>(bytes)), size(byteCount)
{
}

void CStoreData::fromString(const std::string& value)
{
    // Capped so that 2 * outSize still fits in an int.
    int outSize = size > INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(size);
    hexDecode(value.c_str(), 2 * outSize, data, outSize);
}

const std::string& CStoreData::toString()
{
    text = hexEncode(data, size);
    return text;
}

const std::string& CStorePortStr::getName()
{
    // Worked out on every call, because the name changes once the version is known or another port
    // is open.
    if (hooks().versionKnown())
        fullName = hooks().openPortName() + "\\" + name;
    else
        fullName = name;
    return fullName;
}
