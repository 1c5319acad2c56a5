// The lobby filter language: the first line of the input is the filter, every further line a
// listed property "name=value" (a value of digits, with an optional "-", is a whole number,
// anything else a text). Parsing refuses or accepts without crashing; an accepted filter
// evaluates against the properties, and the empty filter matches every room.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "protocol/LobbyFilter.h"

namespace {

fs::protocol::Value ValueOf(std::string_view text) {
    std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
    bool whole = !digits.empty() && digits.size() <= 18 &&
                 digits.find_first_not_of("0123456789") == std::string_view::npos;
    if (whole)
        return std::stoll(std::string(text));
    return std::string(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t end = input.find('\n');
    std::string_view text = input.substr(0, end);
    fs::protocol::Properties props;
    while (end != std::string_view::npos) {
        std::size_t start = end + 1;
        end = input.find('\n', start);
        std::string_view line =
            input.substr(start, end == std::string_view::npos ? end : end - start);
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        props[std::string(line.substr(0, eq))] = ValueOf(line.substr(eq + 1));
    }
    auto parsed = fs::protocol::LobbyFilter::Parse(text);
    if (!parsed.ok()) {
        FUZZ_CHECK(!parsed.error.empty());
        return 0;
    }
    bool matches = parsed.filter->Matches(props);
    if (parsed.filter->root() == nullptr)
        FUZZ_CHECK(matches);
    return 0;
}
