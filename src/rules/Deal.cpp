#include "rules/Deal.h"

#include "platform/engine/Random.h"

namespace fs {

std::array<CardList, 4> DealRandom(const CardList& pack, Random& rng) {
    CardList working = pack;
    std::array<CardList, 4> lists;
    for (CardList& l : lists)
        l.reserve(13);
    for (int round = 0; round < 13; ++round) {
        for (CardList& list : lists) {
            const int index = rng.Range(0, static_cast<int>(working.size()));
            list.push_back(working[static_cast<size_t>(index)]);
            working.erase(working.begin() + index);
        }
    }
    return lists;
}

}  // namespace fs
