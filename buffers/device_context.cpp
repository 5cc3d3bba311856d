/*
 * Owns the state of the selected device: its sizes and masks, the image, fuse and configuration
 * buffers, and the parsers' state. Code elsewhere changes fields such as devSize first and then
 * calls the matching allocation method, which derives the buffer length from them; until then
 * mainSize() limits access to what is really allocated. Everything goes through the single object
 * from devCtx().
 */
#include "buffers/device_context.h"

#include <algorithm>
#include <new>

#include "buffers/buffer_hooks.h"
#include "common/hooks.h"
#include "common/lang.h"
#include "common/messages.h"

// Can be called repeatedly: file is set to null after closing, so a second call does not close it
// again.
void VectorStore::release()
{
    mem.clear();
    mem.shrink_to_fit();
    if (file)
        std::fclose(file);
    file = nullptr;
    inFile = false;
    size = 0;
}

DeviceContext::DeviceContext() { reset(); }

DeviceContext::~DeviceContext() { vectors.release(); }

// Also runs inside the constructor, while devCtx() is still initialising its static object, so
// nothing here may call devCtx().
void DeviceContext::reset()
{
    mainFilled = 0;
    fuseMapSize = 0;
    fuseCount = 0;
    testVectorCount = 0;

    devIndex = -1;
    devSize = kStartDevSize;
    devClass = 0;
    mainStart = 0;
    blankByte = 0xFF;
    dataWidth = 8;
    dataMask = 0xFFFF;
    inio = 0;
    isBootloader = false;
    hasConfig = 0;
    isPalDevice = 0;
    optionWord = 0;
    encUnits = 0;
    eeprSz = 0;
    oddBytesZero = 0;
    eeBase = 0;
    cfgFileAddr = 0;
    bootAddr = 0;
    cfgSize = 0;
    cfgSize2 = 0;
    identInfo = nullptr;
    devName = nullptr;
    paramText.clear();
    devRecord.fill(0);
    viewMode = 1;
    fuseRow = kStartFuseRow;
    pinCount = kStartPinCount;

    // The start-up fills a fresh main buffer with the blank byte.
    mainBuf.assign(devSize + 4, blankByte);
    secondMem.fill(0xFF);
    cfgBuf.clear();
    fuseMap.clear();
    plmTable.clear();

    for (CWndDataExch* e : {static_cast<CWndDataExch*>(&romExch), static_cast<CWndDataExch*>(&exch196),
                            static_cast<CWndDataExch*>(&eepromExch), static_cast<CWndDataExch*>(&jedExch)})
        e->setWnd(nullptr);

    parser = RecordParserState{};
    jedec = JedecState{};
    // Start with each pin slot mapped to itself; this has to follow the assignment above, which
    // overwrites the list.
    for (int i = 0; i < kJedecPinSlots; ++i)
        jedec.pinList[i] = static_cast<uint8_t>(i);
    vectors.release();
    crc16.start();
    pofFillMain = false;
}

// Keeps the data already held and blanks the rest of the image. Growing from mainFilled 0x1000 to
// devSize 0x2000 keeps the first 0x1000 bytes and fills the others with blankByte; after a reset
// mainFilled is 0, so the whole image is blanked. Pointers into mainBuf may become invalid.
void DeviceContext::reallocMainBuf()
{
    std::size_t keep = std::min<std::size_t>(mainBuf.size(), static_cast<std::size_t>(std::max(mainFilled, 0)));
    mainBuf.resize(static_cast<std::size_t>(devSize) + 4);
    if (keep < devSize)
        std::fill(mainBuf.begin() + static_cast<std::ptrdiff_t>(keep), mainBuf.begin() + devSize, blankByte);
    mainFilled = static_cast<int>(std::min<uint32_t>(devSize, 0x7FFFFFFF));
}

void DeviceContext::ensurePlmTable()
{
    if (plmTable.empty())
        plmTable.assign(kPlmTableSize, 0);
}

void DeviceContext::allocCfgBuf()
{
    cfgBuf.clear();
    if (cfgSize == 0)
        return;
    // With cfgSize 16 and cfgSize2 4 the buffer has 40 bytes: 16 of 0xFF, then 24 zeros.
    cfgBuf.assign((static_cast<std::size_t>(cfgSize) + cfgSize2) * 2, 0);
    std::fill(cfgBuf.begin(), cfgBuf.begin() + cfgSize, 0xFF);
}

uint32_t DeviceContext::mainSize() const
{
    // Leaves out the 4 spare bytes behind the image. The minimum matters while devSize has changed
    // but reallocMainBuf has not run yet.
    std::size_t room = mainBuf.size() >= 4 ? mainBuf.size() - 4 : 0;
    return static_cast<uint32_t>(std::min<std::size_t>(devSize, room));
}

DeviceContext& devCtx()
{
    // Never destroyed: threads may still touch the buffers during exit.
    static DeviceContext* context = new DeviceContext;
    return *context;
}

uint16_t dataMaskForWidth(unsigned width)
{
    // A shift by 32 or more is undefined, hence the separate case.
    uint32_t m = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
    m &= 0xFFFF;
    // A mask that fits one byte is copied to the high byte, so odd addresses are masked like even
    // ones: width 8 gives 0xFFFF and width 4 gives 0x0F0F, while width 12 stays 0x0FFF.
    if ((m & 0xFF00) == 0)
        m |= m << 8;
    return static_cast<uint16_t>(m);
}

uint32_t encUnitsFor(int optionWord)
{
    // Bits 2 to 4 hold 0 for none, or an exponent plus one: option word 0x0C has 3 there, giving 4
    // units, which CEepromExch::size() turns into 64 bytes.
    unsigned bits = (static_cast<unsigned>(optionWord) >> 2) & 7;
    return bits == 0 ? 0 : 1u << (bits - 1);
}

bool isRom() { return devCtx().devClass < 8; }
bool isPlm() { return devCtx().devClass == 8; }
bool isPld() { return devCtx().devClass > 8; }

int checkPlmMem()
{
    DeviceContext& d = devCtx();
    if (isPld() && d.fuseMap.empty())
        return Report(-1, REPORT_ERROR, translateFormat("No enough Memory ! (%ld byte)"),
                      static_cast<long>(2 * static_cast<int64_t>(d.devSize)));
    return 0;
}

int allocFuseMap()
{
    DeviceContext& d = devCtx();
    int result = 0;
    // A map of the right size is kept with its contents; any other is dropped, so the new one
    // starts as zeros.
    if (d.fuseMapSize != d.devSize)
        freeFuseMap();
    if (d.fuseMap.empty()) {
        try {
            d.fuseMap.assign(2 * static_cast<std::size_t>(d.devSize), 0);
            d.fuseMapSize = d.devSize;
        } catch (const std::bad_alloc&) {
            // Clear both fields before checkPlmMem, which reports the failure only for a PLD whose
            // map is empty.
            d.fuseMap.clear();
            d.fuseMapSize = 0;
            result = checkPlmMem();
        }
    }
    // Runs on every call, including when the map was kept or the allocation failed, so an
    // installed hook must cope with an empty map.
    bufferHooks().pldUserAreaSetup();
    return result;
}

void freeFuseMap()
{
    DeviceContext& d = devCtx();
    if (d.fuseMapSize != 0 || !d.fuseMap.empty()) {
        d.fuseMap.clear();
        d.fuseMap.shrink_to_fit();
        d.fuseMapSize = 0;
    }
}

void installDeviceHooks()
{
    // The lambdas read the context when called, so a later device change shows without installing
    // them again.
    hooks().deviceSize = [] { return devCtx().devSize; };
    hooks().displayRadixFlags = [] { return static_cast<int>(devCtx().viewMode); };
}
