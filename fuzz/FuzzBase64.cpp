// Base64 both ways on arbitrary input: strict decoding accepts only the canonical text, so
// whatever decodes encodes back to the very same text; and any bytes encode to a text that
// decodes back to them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "FuzzCheck.h"
#include "platform/engine/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto decoded = fs::Base64Decode(text))
        FUZZ_CHECK(fs::Base64Encode(*decoded) == text);

    std::span<const std::uint8_t> bytes(data, size);
    auto back = fs::Base64Decode(fs::Base64Encode(bytes));
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(back->size() == size && std::equal(back->begin(), back->end(), data));
    return 0;
}
