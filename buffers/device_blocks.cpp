/*
 * Holds the current device's data blocks in one process-wide object and decodes little-endian
 * fields from them. Every field read ends in byteAt, which turns an offset past the end into 0, so
 * callers can read optional fields of short or empty blocks without a length check.
 */
#include "buffers/device_blocks.h"

namespace {

DeviceBlocks& store()
{
    static DeviceBlocks* blocks = new DeviceBlocks;  // outlives exit
    return *blocks;
}

uint8_t byteAt(const std::vector<uint8_t>& block, std::size_t offset)
{
    return offset < block.size() ? block[offset] : 0;
}

} // namespace

DeviceBlocks& deviceBlocks() { return store(); }

void clearDeviceBlocks()
{
    store().resod.clear();
    store().resou.clear();
}

void resetDeviceBlocks() { store() = DeviceBlocks{}; }

uint16_t blockU16(const std::vector<uint8_t>& block, std::size_t offset)
{
    // Bytes 34 12 give 0x1234. A field cut off by the block's end keeps its low byte and gets 0
    // above.
    return static_cast<uint16_t>(byteAt(block, offset) | byteAt(block, offset + 1) << 8);
}

uint32_t blockU32(const std::vector<uint8_t>& block, std::size_t offset)
{
    // The cast is needed because a uint16_t promotes to int, where a shift by 16 could overflow.
    return blockU16(block, offset) | static_cast<uint32_t>(blockU16(block, offset + 2)) << 16;
}

uint8_t resodU8(std::size_t offset) { return byteAt(store().resod, offset); }
uint16_t resodU16(std::size_t offset) { return blockU16(store().resod, offset); }
uint32_t resodU32(std::size_t offset) { return blockU32(store().resod, offset); }
