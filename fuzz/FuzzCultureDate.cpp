// The culture date parser: the first byte picks a culture, the rest is the text. A text that
// parses names a valid date and time, and writing it back in the same culture gives a text
// that parses to the same moment.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "platform/engine/CultureDate.h"

namespace {
// One culture of each kind of pattern, and one the table does not know.
constexpr std::string_view kCultures[] = {
    "Invariant Language (Invariant Country)",
    "English (United States)",
    "English (Canada)",
    "Chinese (Taiwan)",
    "Korean",
    "Hungarian",
    "Arabic",
    "German (Austria)",
    "Turkish",
    "Spanish",
    "Greek",
    "Dutch",
    "Finnish",
    "Japanese",
    "Czech",
    "Klingon (Qo'noS)",
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    std::string_view culture = kCultures[data[0] % std::size(kCultures)];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    auto parsed = fs::ParseGeneralDate(text, culture);
    if (!parsed)
        return 0;
    FUZZ_CHECK(fs::IsValid(*parsed));
    std::string written = fs::FormatGeneralDate(*parsed, culture);
    auto again = fs::ParseGeneralDate(written, culture);
    FUZZ_CHECK(again && *again == *parsed);
    return 0;
}
