#include "rules/Deal.h"

#include <cassert>
#include <cstdint>

#include "platform/engine/Random.h"

namespace fs {

namespace {

// kNthBit[b][r]: the place (0 to 7) of the r-th set bit (0-based) of the byte b.
constexpr std::array<std::array<std::uint8_t, 8>, 256> kNthBit = [] {
    std::array<std::array<std::uint8_t, 8>, 256> table{};
    for (std::size_t b = 0; b < 256; ++b) {
        std::size_t r = 0;
        for (std::uint8_t bit = 0; bit < 8; ++bit) {
            if (b & (1u << bit))
                table[b][r++] = bit;
        }
    }
    return table;
}();

// The cards of the pack not dealt yet, as a mask of their places in the pack, with the count of
// those before each byte of the mask. Taking the card of a given index among them is a few
// comparisons and a look-up, whatever the index: no loop whose length is the random draw.
class PackLeft {
  public:
    // The place of the card `index` (0-based) among those left, in pack order; it is dealt.
    std::size_t Take(std::size_t index) {
        std::size_t byte = 0;
        for (std::size_t b = 1; b < kBytes; ++b)
            byte += index >= m_before[b];
        const auto bits = static_cast<std::size_t>((m_left >> (8 * byte)) & 0xFF);
        const std::size_t place = 8 * byte + kNthBit[bits][index - m_before[byte]];
        m_left &= ~(std::uint64_t{1} << place);
        for (std::size_t b = 1; b < kBytes; ++b)
            m_before[b] -= b > byte;
        return place;
    }

  private:
    static constexpr std::size_t kBytes = 7;  // 52 places
    std::uint64_t m_left = (std::uint64_t{1} << 52) - 1;
    std::array<std::size_t, kBytes> m_before{0, 8, 16, 24, 32, 40, 48};
};

}  // namespace

DealtHands DealRandomHands(std::span<const Card* const, 52> pack, Random& rng) {
    PackLeft left;
    int count = 52;
    DealtHands hands;
    for (std::size_t round = 0; round < 13; ++round) {
        for (auto& hand : hands) {
            const auto index = static_cast<std::size_t>(rng.Range(0, count--));
            hand[round] = pack[left.Take(index)];
        }
    }
    return hands;
}

std::array<CardList, 4> DealRandom(const CardList& pack, Random& rng) {
    assert(pack.size() == 52 && "a deal is of the whole pack");
    const DealtHands dealt =
        DealRandomHands(std::span<const Card* const, 52>(pack.data(), 52), rng);
    std::array<CardList, 4> lists;
    for (std::size_t i = 0; i < lists.size(); ++i)
        lists[i].assign(dealt[i].begin(), dealt[i].end());
    return lists;
}

}  // namespace fs
