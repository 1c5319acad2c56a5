#pragma once

#include <CLI/CLI.hpp>

#include "platform/engine/Log.h"

#include <memory>
#include <string>

namespace fs {

// Parses a sub-command's arguments. On --help prints the help and returns 0; on bad arguments
// prints one "error: ..." line to stderr and returns 2; returns -1 when the command should run.
int ParseArguments(CLI::App& app, int argc, char** argv);

// The options every program and sub-command accepts.
struct CommonOptions {
    std::string dataDir;
    bool log = false;

    void AddTo(CLI::App& app);
    // Puts --data-dir into effect.
    void Apply() const;
};

// Log sinks of one run, removed when the object goes.
class LogSetup {
  public:
    LogSetup() = default;
    ~LogSetup();
    LogSetup(const LogSetup&) = delete;
    LogSetup& operator=(const LogSetup&) = delete;

    // The game's log: every line to "foursets.log" in the data directory; to stderr every line
    // with `log`, else only the alerts (what the player must hear of: stores that lost or could
    // not read the player's data).
    void ForGame(bool log);
    // A scripting sub-command: nothing unless `log`, then every line to stderr.
    void ForCommand(bool log);
    // A sub-command that plays on the stores of the data directory, as the game does: every line
    // to "foursets.log" there too.
    void ToDataDir();

  private:
    std::unique_ptr<LogSink> m_file;
    std::unique_ptr<LogSink> m_stderr;
};

// Prints "error: <message>" to stderr.
void PrintError(const std::string& message);

// --ca FILE: the PEM file of the authorities a wss:// server's certificate must chain to
// (empty: the system's).
void AddCaOption(CLI::App& app, std::string& caFile);

}  // namespace fs
