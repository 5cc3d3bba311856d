/*
 * Turns each script call into one operation of the command layer or the script device and returns
 * its result code. Script values are converted on the way: integers to 32 bits, texts to UTF-8,
 * and a start with a length to a start with an exclusive end. Operations that depend on the device
 * test its name or option bits first and end in invalidOperation when it does not qualify.
 * Selections such as sectors or configuration come from the shared engine context, not from the
 * script, so they must be set before the call.
 */
#include "script/script_prog_object.h"

#include <cstdint>

#include "buffers/device_context.h"
#include "buffers/file_range.h"
#include "common/hooks.h"
#include "common/lang.h"
#include "common/messages.h"
#include "common/strings.h"
#include "engine/command_layer.h"
#include "engine/engine_context.h"
#include "engine/misc_write.h"
#include "engine/op_shared.h"
#include "script/script_exec_env.h"
#include "script/script_value.h"

namespace {

uint32_t u32(const QJSValue& value)
{
    // toInt wraps as JavaScript's 32-bit conversion does, so 4294967295 becomes -1 and the cast
    // restores 0xFFFFFFFF; a value that is not a number gives 0.
    return static_cast<uint32_t>(value.toInt());
}

std::string path(const QJSValue& value)
{
    return value.toString().toStdString();
}

// from + length as the 32-bit sum the script's integers give.
uint32_t rangeEnd(const QJSValue& from, const QJSValue& length)
{
    // From 0x100 with length 0x20 the end is 0x120; a sum past 32 bits wraps, so 0xFFFFFFF0 with
    // 0x20 gives 0x10.
    return u32(from) + u32(length);
}

}  // namespace

CScriptProgObject::CScriptProgObject(QObject* parent) : QObject(parent)
{
}

int CScriptProgObject::invalidOperation(const char* member)
{
    Report(-1, REPORT_ERROR, translateFormat("Invalid operation %s for %s"), member, deviceNameUtf8().c_str());
    return -1;
}

QString CScriptProgObject::idents() const
{
    return QStringLiteral("Idents rrr");
}

QString CScriptProgObject::chip() const
{
    return QString::fromStdString(deviceNameUtf8());
}

void CScriptProgObject::setChip(const QString& name)
{
    // The search needs the name in the device list's stored bytes; the message box below converts
    // them back for display.
    const std::string bytes = scriptDeviceName(name);
    const int index = scriptDevice().findDevice(bytes);
    // An unknown name leaves the current device selected, and the script goes on after the box.
    if (index < 0) {
        hooks().showBox("Unknown chip name\n" + deviceNameForDisplay(bytes), 0);
        return;
    }
    scriptDevice().selectDevice(index);
}

int CScriptProgObject::size() const
{
    int size = 0, width = 0;
    scriptDevice().organization(size, width);
    return size;
}

int CScriptProgObject::width() const
{
    int size = 0, width = 0;
    scriptDevice().organization(size, width);
    return width;
}

int CScriptProgObject::protect(const QJSValue& on)
{
    const char* name = devCtx().devName;
    // The match is case-sensitive and may lie anywhere in the name; a missing name is refused
    // before strstr could read it.
    if (!name || !strstri(name, "m29f"))
        return invalidOperation("protect");
    return commandEngine().miscwr(on.toBool() ? MISC_PROTECT : MISC_UNPROTECT, engineCtx().protectSel.data(), true);
}

// The ignored argument keeps its place so that format stays the sixth one in the script's call.
int CScriptProgObject::saveTo(const QJSValue& file, const QJSValue& memType, const QJSValue& from, const QJSValue& to,
                              const QJSValue& ignored, const QJSValue& format)
{
    (void)ignored;
    // The two literal zeros stand where loadFrom passes its init flag and its offset.
    return commandEngine().fileLoadSave(u32(memType), 0, u32(from), u32(to), 0, path(file), "w",
                                        format.toBool() ? FMT_HEX : FMT_BINARY);
}

int CScriptProgObject::loadFrom(const QJSValue& file, const QJSValue& memType, const QJSValue& from,
                                const QJSValue& to, const QJSValue& offset, const QJSValue& format,
                                const QJSValue& init)
{
    return commandEngine().fileLoadSave(u32(memType), init.toBool() ? 1 : 0, u32(from), u32(to), u32(offset),
                                        path(file), "r", format.toBool() ? FMT_HEX : FMT_BINARY);
}

int CScriptProgObject::alert(const QJSValue& text)
{
    hooks().showBox(text.toString().toStdString(), 0);
    return 0;
}

int CScriptProgObject::load(const QJSValue& file, const QJSValue& format)
{
    // Covers the whole device, from 0 to devSize, with the init flag set and no offset; loadFrom
    // leaves these to the script.
    return commandEngine().fileLoadSave(FILE_MEM_ALL, 1, 0, devCtx().devSize, 0, path(file), "rb",
                                        format.toBool() ? FMT_HEX : FMT_BINARY);
}

int CScriptProgObject::save(const QJSValue& file, const QJSValue& format)
{
    return commandEngine().fileLoadSave(FILE_MEM_ALL, 1, 0, devCtx().devSize, 0, path(file), "wb",
                                        format.toBool() ? FMT_HEX : FMT_BINARY);
}

int CScriptProgObject::compare(const QJSValue& from, const QJSValue& length)
{
    return scriptDevice().compareRange(u32(from), rangeEnd(from, length));
}

int CScriptProgObject::wcheck(const QJSValue& from, const QJSValue& length)
{
    return scriptDevice().dataFitRange(from.toInt(), static_cast<long>(rangeEnd(from, length)));
}

int CScriptProgObject::check()
{
    return commandEngine().blankCheck();
}

int CScriptProgObject::write(const QJSValue& from, const QJSValue& length)
{
    return scriptDevice().writeRange(u32(from), rangeEnd(from, length));
}

int CScriptProgObject::writeEncr()
{
    // The operation takes its data as four bytes, here with every bit set.
    static const uint8_t kAllOnes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    return commandEngine().miscwr(MISC_ENCRYPT, kAllOnes, true);
}

int CScriptProgObject::writeLock(const QJSValue& bit)
{
    // The bit number wraps every four.
    const uint32_t mask = 1u << ((static_cast<uint32_t>(bit.toInt()) - 1u) & 3u);
    // The mask goes out lowest byte first: bit 3 gives mask 4 and bytes 04 00 00 00. Bit 5 acts as
    // bit 1, and bit 0 wraps to mask 8, so the upper three bytes are zero for every input.
    const uint8_t data[4] = {static_cast<uint8_t>(mask), static_cast<uint8_t>(mask >> 8),
                             static_cast<uint8_t>(mask >> 16), static_cast<uint8_t>(mask >> 24)};
    return commandEngine().miscwr(MISC_SECRET, data, true);
}

int CScriptProgObject::writeSecr()
{
    const DeviceContext& d = devCtx();
    // Either of the two lowest option bits is enough to allow the operation.
    if ((d.optionWord & 3) == 0)
        return invalidOperation("writeSecr");
    // The device class changes only the operation code; the data is the same secret selection
    // either way.
    return commandEngine().miscwr(d.devClass == 2 ? MISC_LOCK_BITS : MISC_SECRET, engineCtx().secretSel.data(), true);
}

int CScriptProgObject::erase()
{
    // One of bits 5 to 7 must be set: an option word of 0x20 passes, 0x1F is refused.
    if ((devCtx().optionWord & 0xE0) == 0)
        return invalidOperation("erase");
    return commandEngine().miscwr(MISC_ERASE, engineCtx().sectorSel.data(), true);
}

int CScriptProgObject::writeConf()
{
    // Refused before configSel is read, so nothing is sent for a device without configuration.
    if (!hasConfig())
        return invalidOperation("writeConf");
    return commandEngine().miscwr(MISC_CONFIG, engineCtx().configSel.data(), true);
}
