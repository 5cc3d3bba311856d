/*
 * Decides from a font file's table directory alone whether it starts with the bytes 0, 1, 0, 0 and
 * lists a table tagged "dsig" in any letter case. The path version checks and reads the file, then
 * hands the bytes to the buffer version, which does all the parsing.
 */
#include "ui/otf_probe.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {
constexpr std::size_t kHeader = 12;
constexpr std::size_t kRecord = 16;
constexpr std::size_t kMaxDirectory = kHeader + kRecord * 0xFFFF;
}  // namespace

bool isOpenTypeFontData(const uint8_t* bytes, std::size_t size)
{
    if (!bytes || size < kHeader)
        return false;
    if (bytes[0] != 0 || bytes[1] != 1 || bytes[2] != 0 || bytes[3] != 0)
        return false;
    const std::size_t count = (std::size_t{bytes[4]} << 8) | bytes[5];
    // The header's count is capped by the whole records present: 44 bytes hold (44 - 12) / 16 = 2,
    // whatever the count says.
    const std::size_t records = std::min(count, (size - kHeader) / kRecord);
    for (std::size_t i = 0; i < records; ++i) {
        const uint8_t* tag = bytes + kHeader + i * kRecord;
        if (tag[0] == 0)
            break;
        if (std::tolower(tag[0]) == 'd' && std::tolower(tag[1]) == 's' && std::tolower(tag[2]) == 'i' &&
            std::tolower(tag[3]) == 'g')
            return true;
    }
    return false;
}

bool isOpenTypeFont(const std::string& path)
{
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        return false;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        return false;
    // The directory is all that is read: at most 12 + 16 * 65535 bytes.
    std::vector<uint8_t> bytes(static_cast<std::size_t>(std::min<uintmax_t>(size, kMaxDirectory)));
    std::ifstream in(path, std::ios::binary);
    // A short read fails here; an empty file passes but is then refused for being under 12 bytes.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return false;
    return isOpenTypeFontData(bytes.data(), bytes.size());
}
