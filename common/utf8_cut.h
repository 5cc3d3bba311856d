#pragma once
// Cutting byte strings to a size without splitting a UTF-8 character.

#include <cstddef>
#include <string>
#include <string_view>

// The largest length <= maxBytes that does not end inside a UTF-8 sequence.
// Bytes that are not valid UTF-8 are cut where they stand.
std::size_t utf8CutLength(std::string_view text, std::size_t maxBytes);
std::string utf8Cut(std::string_view text, std::size_t maxBytes);
