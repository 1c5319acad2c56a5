#include <cstdio>
#include <string>
#include <vector>

#include "app/CliSupport.h"
#include "app/Commands.h"
#include "app/HandCommand.h"
#include "cards/SetValue.h"

namespace fs {

namespace {
void PrintValue(const CardList& cards, std::string& line) {
    line += std::to_string(SetValue(cards));
}
}  // namespace

// `foursets value CARD...` or `foursets value -`: the set value of cards in played order.
int RunValue(int argc, char** argv) {
    CLI::App app("Print the set value of a played set", "foursets value");
    CommonOptions common;
    common.AddTo(app);
    std::vector<std::string> cards;
    app.add_option("CARD", cards,
                   "The set in played order as card codes SUIT-RANK, or - to read one set per "
                   "line from standard input")
        ->required();
    if (int rc = ParseArguments(app, argc, argv); rc >= 0)
        return rc;
    common.Apply();
    LogSetup logs;
    logs.ForCommand(common.log);
    return RunHandCommand(cards, PrintValue, stdin, stdout);
}

}  // namespace fs
