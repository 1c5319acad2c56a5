#include <cstdio>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/HandCommand.h"
#include "rules/SetValue.h"

namespace fs {

namespace {
void PrintValue(const CardList& cards, std::string& line) {
    line += std::to_string(SetValue(cards));
}
}  // namespace

// `foursets value CARD...` or `foursets value -`: the set value of cards in played order.
int RunValue(int argc, char** argv) {
    return RunHandSubcommand(argc, argv, "Print the set value of a played set", "foursets value",
                             "The set in played order as card codes SUIT-RANK, or - to read one "
                             "set per line from standard input",
                             PrintValue);
}

}  // namespace fs
