#include "platform/engine/Base64.h"

#include <sodium.h>

namespace fs {

namespace {
constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;

// libsodium's decoder maps some bytes above 0x7f to letters of the alphabet, so the characters
// are checked here first.
bool OnlyAlphabet(std::string_view text) {
    for (char c : text) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '+' || c == '/' || c == '=';
        if (!letter)
            return false;
    }
    return true;
}
}  // namespace

std::string Base64Encode(std::span<const std::uint8_t> bytes) {
    // The encoded length counts the terminating NUL that libsodium writes.
    const std::size_t withNul = sodium_base64_ENCODED_LEN(bytes.size(), kVariant);
    std::string out(withNul, '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), kVariant);
    out.resize(withNul - 1);
    return out;
}

std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text) {
    if (text.size() > kMaxBase64TextBytes || !OnlyAlphabet(text))
        return std::nullopt;
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    // No ignored characters and no end pointer: the whole text must be canonical Base64.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length,
                          nullptr, kVariant) != 0) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

}  // namespace fs
