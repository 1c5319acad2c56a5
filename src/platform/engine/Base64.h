#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fs {

// Longest Base64 text that Base64Decode accepts (1 MiB); longer text is refused unread.
inline constexpr std::size_t kMaxBase64TextBytes = std::size_t{1} << 20;

// Standard alphabet with "=" padding and no line breaks.
std::string Base64Encode(std::span<const std::uint8_t> bytes);

// Strict decoding of standard Base64 with padding: any character outside the alphabet
// (whitespace included), missing padding, stray bits or text longer than kMaxBase64TextBytes
// give nullopt. The empty text decodes to no bytes.
std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text);

}  // namespace fs
