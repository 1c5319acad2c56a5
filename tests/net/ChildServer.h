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
    pid_t m_pid = -1;
    int m_stdout = -1;
    int m_port = 0;
    std::string m_firstLine;
    std::string m_buffered;
    bool m_exited = false;
};

// The path of the foursets-server built with the tests.
std::string ServerPath();

}  // namespace fs::testing
