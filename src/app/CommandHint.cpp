#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/CliSupport.h"
#include "app/Commands.h"
#include "app/HandCommand.h"
#include "rules/StrongArrangement.h"

namespace fs {

namespace {

// The seed of this run's decisions (a printer takes no context).
std::uint64_t g_hintSeed = kHintSeed;

bool IsWholeHand(const CardList& hand, std::string& error) {
    if (hand.size() == 13)
        return true;
    error = "a hint needs a hand of 13 cards, not " + std::to_string(hand.size());
    return false;
}

// The hint is for the player's own seat, which comes first in the trick tie order.
void PrintHint(const CardList& hand, std::string& line) {
    AppendPlayOrder(StrongArrangement(hand, 0, g_hintSeed).Best(), line);
}

}  // namespace

// `foursets hint [--seed S] CARD...` or `foursets hint -`: the strong arrangement of a hand.
int RunHint(int argc, char** argv) {
    CLI::App app("Print the strong arrangement of a hand", "foursets hint");
    CommonOptions common;
    common.AddTo(app);
    std::uint64_t seed = kHintSeed;
    std::vector<std::string> cards;
    app.add_option("--seed", seed, "Seed of the sampled deals of the other cards")
        ->capture_default_str();
    app.add_option("CARD", cards,
                   "The 13 cards of the hand as codes SUIT-RANK (3-14 is the ace of spades), or - "
                   "to read one hand per line from standard input")
        ->required();
    if (int rc = ParseArguments(app, argc, argv); rc >= 0)
        return rc;
    common.Apply();
    LogSetup logs;
    logs.ForCommand(common.log);
    g_hintSeed = seed;
    return RunHandCommand(cards, PrintHint, stdin, stdout, IsWholeHand);
}

}  // namespace fs
