#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace fs::testing {

// foursets-server run as a child process on an ephemeral port of 127.0.0.1.
class ChildServer {
  public:
    ChildServer() = default;
    ~ChildServer();
    ChildServer(const ChildServer&) = delete;
    ChildServer& operator=(const ChildServer&) = delete;

    // Starts the server with `args` after "--port 0" and waits (at most `seconds`) for its
    // "listening on" line. False, with `error`, when it does not come.
    bool Start(const std::vector<std::string>& args, std::string& error, double seconds = 20);
    // Runs the server through `launcher` (a command and its arguments, before the server's
    // path), for example to run it as another user; with `withStderr` its stderr is read with
    // its stdout, and what it writes before "listening on" is kept (`linesBefore`). For the
    // next Start.
    void Launch(std::vector<std::string> launcher, bool withStderr) {
        m_launcher = std::move(launcher);
        m_withStderr = withStderr;
    }
    // The lines written before "listening on" (only with `withStderr`), one per line.
    const std::string& linesBefore() const { return m_linesBefore; }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(m_port); }
    int port() const { return m_port; }
    pid_t pid() const { return m_pid; }
    const std::string& firstLine() const { return m_firstLine; }

    void Signal(int signal);
    // Waits at most `seconds` for the process to end; its exit status, or nullopt when it is
    // still running (or ended by a signal).
    std::optional<int> WaitExit(double seconds);
    // The next line the server writes to stdout (without its newline), waiting at most
    // `seconds`; nullopt when none comes.
    std::optional<std::string> NextLine(double seconds);
    // Everything the server wrote to stdout after its first line (once it has ended).
    std::string RestOfOutput();

  private:
    std::string LinesBeforeNote() const {
        return m_linesBefore.empty() ? std::string() : ", after:\n" + m_linesBefore;
    }

    pid_t m_pid = -1;
    int m_stdout = -1;
    int m_port = 0;
    std::string m_firstLine;
    std::string m_linesBefore;
    std::string m_buffered;
    std::vector<std::string> m_launcher;
    bool m_withStderr = false;
    bool m_exited = false;
};

// The path of the foursets-server built with the tests.
std::string ServerPath();

}  // namespace fs::testing
