/*
 * Converts cards to "suit-rank" text and back. Decoding checks only the form of the text;
 * IsPackFace is the separate test that suit and rank exist in a pack.
 */
#include "rules/CardCode.h"

#include <charconv>

namespace fs {

std::string CardToCode(const Card& card) {
    return std::to_string(card.Suit()) + "-" + std::to_string(card.Rank());
}

std::vector<std::string> ListToString(std::span<const Card* const> cards) {
    std::vector<std::string> out;
    out.reserve(cards.size());
    // A null card becomes an empty string, so positions are kept, but StringToList then rejects
    // the whole list.
    for (const Card* c : cards)
        out.push_back(c ? CardToCode(*c) : std::string());
    return out;
}

namespace {
std::optional<int> WholeNumber(std::string_view s) {
    // Nine digits at most keep the value within a 32-bit int.
    if (s.empty() || s.size() > 9)
        return std::nullopt;
    int v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Parsing must consume the whole text, so "12x" fails; from_chars accepts a leading minus,
    // hence the sign check.
    if (ec != std::errc() || ptr != s.data() + s.size() || s.front() == '-' || s.front() == '+') {
        return std::nullopt;
    }
    return v;
}
}  // namespace

std::optional<Card> CodeToCard(std::string_view code) {
    // Splits at the first dash: "3-14" gives suit 3, rank 14, while "3--14" leaves "-14" and
    // fails.
    size_t dash = code.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    auto suit = WholeNumber(code.substr(0, dash));
    auto rank = WholeNumber(code.substr(dash + 1));
    if (!suit || !rank)
        return std::nullopt;
    Card c;
    // No range check here: "7-99" decodes too.
    c.m_cardType = static_cast<CardType>(*suit);
    c.m_cardNumber = static_cast<CardNumber>(*rank);
    return c;
}

std::optional<std::vector<Card>> StringToList(const std::vector<std::string>& codes) {
    std::vector<Card> out;
    out.reserve(codes.size());
    for (const std::string& code : codes) {
        auto c = CodeToCard(code);
        if (!c)
            return std::nullopt;
        out.push_back(*c);
    }
    return out;
}

bool IsPackFace(const Card& card) {
    return card.Suit() >= 0 && card.Suit() <= 3 && card.Rank() >= 2 && card.Rank() <= 14;
}

}  // namespace fs
