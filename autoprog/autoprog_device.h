#pragma once
// What autoprogramming reads of the current device and reaches above
// itself.  IAutoprogDevice answers the device facts; the default reads the
// device state and the parameter code, tests install a double.
// AutoprogHooks are the dialogs the actions open and the settings store's
// advanced list; each default answers as if the user cancelled.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "buffers/file_range.h"
#include "common/strings.h"

class IPrgCommand;
class CDeviceParamCommand;

class IAutoprogDevice {
public:
    virtual ~IAutoprogDevice() = default;
    // The device list holds a device of that name (bytes as stored).
    virtual bool deviceKnown(const std::string& name) = 0;
    // The current device's name (bytes as stored); empty without one.
    virtual std::string deviceName() = 0;
    virtual uint32_t devSize() = 0;
    // The device has a configuration area; configBytes are its values.
    virtual bool hasConfig() = 0;
    virtual std::vector<uint8_t> configBytes() = 0;
    // The erase kind: the flags word AND 0xE0 (0x40 range, 0x60 sectors,
    // 0x80 boot blocks, 0x20 whole chip).
    virtual int eraseKind() = 0;
    // A fuse-map or PLM device.
    virtual bool isJedecDevice() = 0;
    // The action applies to the device (the simple selection's availability).
    virtual bool isActionAvailable(int id) = 0;
    // The programming parameters as text, and applying such a text.
    virtual std::string paramsToText() = 0;
    virtual void paramsFromText(const std::string& text) = 0;
};

// The installed device facts; null restores the default.
IAutoprogDevice& autoprogDevice();
void setAutoprogDevice(IAutoprogDevice* device);

// The erase offers a choice (range, sectors, boot blocks).
bool hasEraseChoice(int eraseKind);

struct AutoprogHooks {
    // The settings store's advanced list, or null.
    std::function<ptrlist<IPrgCommand>*()> advancedList;
    // Dialog 212 "Read params" over the two texts, titled caption; true on OK.
    std::function<bool(const std::string& caption, std::string& from, std::string& to)> editReadParams;
    // The file-open dialog on a load's range and path (jedec: the fuse-map
    // dialog); true on OK with both updated.
    std::function<bool(FileRange& range, std::string& path, bool jedec)> editLoadFile;
    // The "Encrypt array file" dialog on the path; true on OK.
    std::function<bool(std::string& path)> editEncryptFile;
    // EditParamScrptDlg for the action and the device name; its OK stores
    // the parameters' text in the action.
    std::function<void(CDeviceParamCommand& action, const std::string& deviceName)> editDeviceParams;
    // The save dialog of buildScript: true with the chosen path.
    std::function<bool(const std::string& filter, const std::string& title, const std::string& defaultSuffix,
                       std::string& path)>
        chooseSaveFile;
};

AutoprogHooks& autoprogHooks();
void resetAutoprogHooks();
