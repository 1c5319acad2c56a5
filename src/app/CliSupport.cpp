/*
 * Holds the argument parsing, error printing and log set-up that commands share. A command adds
 * its options, parses, applies the common ones and only then sets up its logs, because the log
 * file's place depends on the data directory. Log sinks are owned by LogSetup and registered with
 * Log by raw pointer.
 */
#include "app/CliSupport.h"

#include <cstdio>
#include <iostream>

#include "platform/engine/DataDir.h"
#include "platform/engine/Log.h"

namespace fs {

// The file check runs during parsing, so a path that does not exist ends in ParseArguments as a
// bad argument, with code 2.
void AddCaOption(CLI::App& app, std::string& caFile) {
    app.add_option("--ca", caFile,
                   "PEM file of the authorities a wss:// server's certificate must chain to "
                   "(default: the system's)")
        ->check(CLI::ExistingFile);
}

int ParseArguments(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp derives from ParseError, so it has to be caught first, or --help would be
        // reported as an error.
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        PrintError(e.what());
        return 2;
    }
    return -1;
}

void CommonOptions::AddTo(CLI::App& app) {
    app.add_option("--data-dir", dataDir, "Directory for the stores and the log of this run");
    app.add_flag("--log", log, "Print the game's log lines to stderr");
}

// Call after parsing and before anything reads DataDir; without --data-dir the directory stays as
// it was.
void CommonOptions::Apply() const {
    if (!dataDir.empty())
        DataDir::Set(dataDir);
}

LogSetup::~LogSetup() {
    // Log holds plain pointers to the sinks, so they are taken out before the members are
    // destroyed.
    if (m_file)
        Log::RemoveSink(m_file.get());
    if (m_stderr)
        Log::RemoveSink(m_stderr.get());
}

void LogSetup::ForGame(bool log) {
    ToDataDir();
    m_stderr = std::make_unique<StreamLogSink>(log ? LogLevel::Debug : LogLevel::Alert, stderr,
                                               false, false);
    Log::AddSink(m_stderr.get());
}

void LogSetup::ForCommand(bool log) {
    if (!log)
        return;
    m_stderr = std::make_unique<StreamLogSink>(LogLevel::Debug, stderr, false, false);
    Log::AddSink(m_stderr.get());
}

void LogSetup::ToDataDir() {
    // A repeated call keeps the open file, so no line is written to it twice.
    if (m_file)
        return;
    std::string error;
    if (DataDir::Ensure(&error)) {
        m_file = StreamLogSink::OpenFile(DataDir::File("foursets.log"), LogLevel::Debug);
        if (m_file)
            Log::AddSink(m_file.get());
        else
            PrintError("cannot write the log " + DataDir::File("foursets.log"));
    } else {
        // Failing to get a log file is only reported; the run goes on without one.
        PrintError(error);
    }
}

void PrintError(const std::string& message) {
    std::fprintf(stderr, "error: %s\n", message.c_str());
}

}  // namespace fs
