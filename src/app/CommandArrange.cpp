#include <cstdio>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/HandCommand.h"
#include "rules/Arrangement.h"

namespace fs {

namespace {
void PrintArranged(const CardList& hand, std::string& line) {
    AppendPlayOrder(ArrangeHand(hand), line);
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
