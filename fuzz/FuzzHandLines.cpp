// The card text code and the line reader of `arrange -` and `value -`: the input is the
// standard input of the command, one hand per line. Every token that the strict reader accepts
// is the canonical code of a pack card; the command prints exactly one line per hand up to the
// first bad line, and returns 2 exactly when there is one. The arrangement printed is a
// reordering of the hand.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "app/HandCommand.h"
#include "rules/Arrangement.h"
#include "rules/CardCode.h"
#include "rules/SetValue.h"

namespace {

void CheckToken(std::string_view token) {
    const fs::Card* strict = fs::ParseCardToken(token);
    auto loose = fs::CodeToCard(token);
    if (strict) {
        FUZZ_CHECK(fs::CardToCode(*strict) == token);
        FUZZ_CHECK(loose && loose->SameFace(*strict));
    } else if (loose && fs::IsPackFace(*loose)) {
        FUZZ_CHECK(fs::CardToCode(*loose) != token);
    }
}

// Prints the arrangement and the value of the hand, checking the arrangement keeps its cards.
void PrintBoth(const fs::CardList& hand, std::string& line) {
    fs::CardList arranged = fs::ArrangeHand(hand);
    fs::CardList a = arranged, b = hand;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    FUZZ_CHECK(a == b);
    line += std::to_string(fs::SetValue(hand));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);

    // What the command must do, line by line.
    std::size_t goodLines = 0;
    bool bad = false;
    for (std::size_t pos = 0; pos < input.size() && !bad;) {
        std::size_t end = input.find('\n', pos);
        std::string_view line =
            input.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        for (std::size_t t = 0; t < line.size();) {
            std::size_t stop = line.find_first_of(" \t", t);
            if (stop == std::string_view::npos)
                stop = line.size();
            if (stop > t)
                CheckToken(line.substr(t, stop - t));
            t = stop + 1;
        }
        fs::CardList hand;
        std::string error;
        if (fs::ParseHandLine(line, hand, error)) {
            FUZZ_CHECK(hand.size() <= 52);
            ++goodLines;
        } else {
            FUZZ_CHECK(!error.empty());
            bad = true;
        }
        pos = end == std::string_view::npos ? input.size() : end + 1;
    }

    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (size == 0)
        in = std::fopen("/dev/null", "r");
    char* outText = nullptr;
    std::size_t outSize = 0;
    std::FILE* out = open_memstream(&outText, &outSize);
    FUZZ_CHECK(in && out);
    int status = fs::RunHandCommand({"-"}, PrintBoth, in, out);
    std::fclose(in);
    std::fclose(out);
    FUZZ_CHECK(status == (bad ? 2 : 0));
    FUZZ_CHECK(static_cast<std::size_t>(std::count(outText, outText + outSize, '\n')) == goodLines);
    std::free(outText);
    return 0;
}
