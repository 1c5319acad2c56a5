#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/HandCommand.h"
#include "rules/CardCode.h"

namespace fs::test {

// The pack's records named by a line of card codes ("3-13 2-7 ...").
inline CardList Hand(std::string_view codes) {
    CardList hand;
    std::string error;
    EXPECT_TRUE(ParseHandLine(codes, hand, error)) << error;
    return hand;
}

// The codes of a list, separated by single spaces.
inline std::string Codes(const CardList& cards) {
    std::string out;
    for (const Card* c : cards) {
        if (!out.empty())
            out += ' ';
        out += CardToCode(*c);
    }
    return out;
}

}  // namespace fs::test
