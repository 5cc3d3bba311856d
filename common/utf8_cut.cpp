#include "common/utf8_cut.h"

namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the sequence a lead byte starts; 0 for a byte that cannot lead one.
std::size_t sequenceLength(unsigned char c)
{
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 0;
}

} // namespace

std::size_t utf8CutLength(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text.size();
    // Find the lead byte of the character the cut falls in: at most three
    // continuation bytes back.
    std::size_t lead = maxBytes;
    for (int back = 0; back < 3 && lead > 0 && isContinuation(static_cast<unsigned char>(text[lead])); ++back)
        --lead;
    if (lead == maxBytes)
        return maxBytes;  // the cut falls before a character start
    std::size_t length = sequenceLength(static_cast<unsigned char>(text[lead]));
    if (length == 0)
        return maxBytes;  // not UTF-8 here: plain byte cut
    for (std::size_t i = lead + 1; i < lead + length && i < text.size(); ++i)
        if (!isContinuation(static_cast<unsigned char>(text[i])))
            return maxBytes;  // broken sequence: plain byte cut
    return lead + length <= maxBytes ? maxBytes : lead;
}

std::string utf8Cut(std::string_view text, std::size_t maxBytes)
{
    return std::string(text.substr(0, utf8CutLength(text, maxBytes)));
}
