/*
 * Answers questions about the current device from the shared device state and supplies fallbacks
 * for the dialogs that autoprogramming asks for. Callers reach both through autoprogDevice and
 * autoprogHooks, so either can be replaced without changing them. Each has a way back to its
 * default: a null device, or resetAutoprogHooks.
 */
#include "autoprog/autoprog_device.h"

#include <QApplication>

#include "buffers/device_context.h"
#include "common/lang.h"
#include "common/run_mode.h"
#include "common/trace_log.h"
#include "devdb/dev_library.h"
#include "devdb/par_base.h"
#include "ui/file_chooser.h"

namespace {

// The device facts of the device state and the parameter code.
class DeviceStateFacts : public IAutoprogDevice {
public:
    bool deviceKnown(const std::string& name) override
    {
        int index = -1;
        return findDevRecord(name.c_str(), &index) != nullptr;
    }
    std::string deviceName() override
    {
        // A null name becomes an empty string, since building a std::string from a null pointer is
        // undefined.
        const char* name = devCtx().devName;
        return name ? name : "";
    }
    uint32_t devSize() override { return devCtx().devSize; }
    bool hasConfig() override { return devCtx().hasConfig != 0; }
    std::vector<uint8_t> configBytes() override
    {
        const DeviceContext& d = devCtx();
        // The smaller size wins, so a configured size of 8 with a buffer of 6 copies 6 bytes and
        // never reads past the end.
        const std::size_t size = std::min<std::size_t>(d.cfgSize, d.cfgBuf.size());
        return std::vector<uint8_t>(d.cfgBuf.begin(), d.cfgBuf.begin() + std::ptrdiff_t(size));
    }
    // The bits stay in place, unshifted: an option word of 0x145 gives 0x40, the form
    // hasEraseChoice compares with.
    int eraseKind() override { return devCtx().optionWord & 0xE0; }
    bool isJedecDevice() override { return devCtx().devClass >= 8; }
    bool isActionAvailable(int id) override
    {
        const DeviceContext& d = devCtx();
        switch (id) {
        case 0:
            // The same bits as eraseKind, so this action is available exactly when that is not
            // zero.
            return (d.optionWord & 0xE0) != 0;
        case 3:
            return d.devClass != 4;
        case 5:
            return d.hasConfig != 0;
        case 7:
            return d.testVectorCount != 0;
        case 8:
            return d.devClass == 1 && (d.optionWord & 0x600) != 0;
        case 9:
        case 14:
            return d.encUnits != 0;
        case 10:
            return (d.optionWord & 0x3) != 0;
        default:
            return true;
        }
    }
    std::string paramsToText() override
    {
        std::string text;
        ::paramsToText(text, false);
        return text;
    }
    // The leading :: selects the free function; without it the member would call itself without
    // end.
    void paramsFromText(const std::string& text) override { ::paramsFromText(text); }
};

DeviceStateFacts g_defaultDevice;
// Never null, because setAutoprogDevice turns null into the default object.
IAutoprogDevice* g_device = &g_defaultDevice;

bool defaultSaveDialog(const std::string& filter, const std::string& title, const std::string& suffix,
                       std::string& path)
{
    // Nobody answers a dialog in console and gang mode.
    if (g_consoleMode || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    ui::FileRequest request;
    request.open = false;
    request.defaultExt = suffix;
    request.filter = filter;
    request.title = translate(title);
    return ui::chooseFile(request, path);
}

AutoprogHooks makeDefaults()
{
    AutoprogHooks h;
    // CAutoprogAdv takes a null list as nothing stored, so it starts empty and keeps nothing.
    h.advancedList = []() -> ptrlist<IPrgCommand>* { return nullptr; };
    h.editReadParams = [](const std::string& caption, std::string&, std::string&) {
        g_traceLog.printf("autoprog: no dialog for %s\n", caption.c_str());
        return false;
    };
    h.editLoadFile = [](FileRange&, std::string&, bool) {
        g_traceLog.printf("autoprog: no file dialog for the load action\n");
        return false;
    };
    h.editEncryptFile = [](std::string&) {
        g_traceLog.printf("autoprog: no file dialog for the encrypt array\n");
        return false;
    };
    h.editDeviceParams = [](CDeviceParamCommand&, const std::string&) {
        g_traceLog.printf("autoprog: no parameters dialog\n");
    };
    h.chooseSaveFile = defaultSaveDialog;
    return h;
}

AutoprogHooks& hookStore()
{
    // Built on first use, so the hooks are ready even for code that runs during static
    // initialisation.
    static AutoprogHooks h = makeDefaults();
    return h;
}

}  // namespace

IAutoprogDevice& autoprogDevice()
{
    return *g_device;
}

void setAutoprogDevice(IAutoprogDevice* device)
{
    // Ownership stays with the caller, so the object must live until another device is set.
    g_device = device ? device : &g_defaultDevice;
}

bool hasEraseChoice(int eraseKind)
{
    // Other non-zero kinds, such as 0x20, offer no choice.
    return eraseKind == 0x40 || eraseKind == 0x60 || eraseKind == 0x80;
}

AutoprogHooks& autoprogHooks()
{
    return hookStore();
}

void resetAutoprogHooks()
{
    // Assigns into the same object, so references obtained earlier stay valid and see the
    // defaults.
    hookStore() = makeDefaults();
}
