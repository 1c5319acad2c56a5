#pragma once

#include <string_view>
#include <vector>

namespace fs {

// One sub-command of `foursets`: `foursets NAME ARGS...`.
struct Command {
    std::string_view name;
    std::string_view summary;
    // Receives argv with argv[0] = "foursets NAME"; returns the exit status.
    int (*run)(int argc, char** argv);
};

const std::vector<Command>& Commands();

// The entry point of `foursets`: a sub-command, or the game itself.
int FoursetsMain(int argc, char** argv);

// Sub-commands, each in its own file.
int RunDeal(int argc, char** argv);
int RunArrange(int argc, char** argv);
int RunHint(int argc, char** argv);
int RunDuel(int argc, char** argv);
int RunValue(int argc, char** argv);
int RunProfile(int argc, char** argv);
int RunSim(int argc, char** argv);
int RunGame(int argc, char** argv);
int RunAccount(int argc, char** argv);
int RunPlayOnline(int argc, char** argv);
int RunVerify(int argc, char** argv);

}  // namespace fs
