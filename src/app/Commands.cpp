/*
 * Turns the command line of `foursets` into a call of one sub-command or of the game. One table
 * holds each command's name, summary and function, and both the usage text and the dispatcher read
 * it, so a new entry is listed and callable at once. A first argument that starts with a dash
 * belongs to the game, apart from the two help flags.
 */
#include "app/Commands.h"

#include <cstdio>
#include <string>

#include "app/CliSupport.h"

namespace fs {

// Built on the first call and kept until the program exits, so the returned reference stays valid.
// The order of the entries is the order in the usage text.
const std::vector<Command>& Commands() {
    static const std::vector<Command> commands{
        {"deal", "Deal one random hand to the four seats and print it", RunDeal},
        {"arrange", "Print the automatic arrangement of a hand", RunArrange},
        {"hint", "Print the strong arrangement of a hand", RunHint},
        {"value", "Print the set value of a played set", RunValue},
        {"sim", "Play complete offline matches headless, in virtual time", RunSim},
        {"play-online", "Play one online match headless, in real time, through a room server",
         RunPlayOnline},
        {"duel", "Play duplicate deals between bot levels on the rules alone", RunDuel},
        {"profile", "Print the local account's stored profile as one JSON object", RunProfile},
        {"account", "Sign up, in or out, or change the password on a foursets-server", RunAccount},
        {"verify", "Check a saved online match record: every deal against its commitment",
         RunVerify},
    };
    return commands;
}

namespace {
void PrintUsage() {
    std::printf("foursets: a four-seat card game.\n\nUsage: foursets [COMMAND] [OPTIONS]\n\n");
    std::printf("Commands:\n");
    for (const Command& c : Commands()) {
        // The names and summaries are string views, which need not end in a null character, while
        // %s requires one; hence the copies.
        std::printf("  %-10s %s\n", std::string(c.name).c_str(), std::string(c.summary).c_str());
    }
    std::printf(
        "\nWithout a command the game starts in its window:\n"
        "  --headless             run the scene without a window, in virtual time\n"
        "  --run-for SECONDS      stop after this long (virtual time when headless)\n"
        "  --capture DIR          save a PNG of the window whenever the shown panel changes\n"
        "  --time-scale X         game seconds per real second in the window\n"
        "  --four-colour-suits    draw the four suits in four colours\n"
        "  --software-renderer    draw with SDL's software renderer\n"
        "  --master-run           the rooms it creates are run by this device, not the server\n"
        "  --server URL           keep the profile on a foursets-server's accounts\n"
        "  --account NAME         the account there (or the local one)\n"
        "  --data-dir DIR, --log  as for every command\n\n");
    std::printf("'foursets COMMAND --help' describes a command's options.\n");
}
}  // namespace

int FoursetsMain(int argc, char** argv) {
    // Has to come before the dash test below, which would pass --help on to the game. Only the
    // first argument counts: `foursets sim --help` reaches the sim command.
    if (argc >= 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        PrintUsage();
        return 0;
    }
    // No sub-command: the game itself, with its own options.
    if (argc < 2 || argv[1][0] == '-')
        return RunGame(argc, argv);
    // An empty first argument also gets this far, matches no entry and ends as an unknown command
    // with status 2.
    std::string_view name = argv[1];
    for (const Command& c : Commands()) {
        if (c.name != name)
            continue;
        // args stores a pointer into this string, so it must live until run returns. For `foursets
        // sim --matches 3`, argc is 4 and the command receives three arguments: "foursets sim",
        // "--matches" and "3".
        std::string program = "foursets " + std::string(name);
        std::vector<char*> args{program.data()};
        for (int i = 2; i < argc; ++i)
            args.push_back(argv[i]);
        return c.run(static_cast<int>(args.size()), args.data());
    }
    PrintError("unknown command '" + std::string(name) + "' (see foursets --help)");
    return 2;
}

}  // namespace fs
