#include <cstdio>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/HandCommand.h"
#include "cards/CardCode.h"
#include "cards/CardManager.h"

namespace fs {

namespace {
// The arranged hand as codes, " | " between the sets of cards 1-3, 4-6, 7-9 and the rest.
void PrintArranged(const CardList& hand, std::string& line) {
    CardList arranged = CardManager::GetSortedCards(hand);
    for (std::size_t i = 0; i < arranged.size(); ++i) {
        if (i > 0)
            line += (i == 3 || i == 6 || i == 9) ? " | " : " ";
        line += CardToCode(*arranged[i]);
    }
}
}  // namespace

// `foursets arrange CARD...` or `foursets arrange -`: the automatic arrangement of a hand.
int RunArrange(int argc, char** argv) {
    return RunHandSubcommand(argc, argv, "Print the automatic arrangement of a hand",
                             "foursets arrange",
                             "The hand as card codes SUIT-RANK (3-14 is the ace of spades), or - "
                             "to read one hand per line from standard input",
                             PrintArranged);
}

}  // namespace fs
