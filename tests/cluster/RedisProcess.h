#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace fs::testing {

// A real redis-server of this machine, run as a child in a folder of its own on a free port of
// 127.0.0.1, with nothing saved to disk.
class RedisProcess {
  public:
    RedisProcess();
    ~RedisProcess();
    RedisProcess(const RedisProcess&) = delete;
    RedisProcess& operator=(const RedisProcess&) = delete;

    // Starts it (again, on the same port) and waits until it answers; false with `error`.
    bool Start(std::string& error);
    // Ends it (SIGKILL) and waits for its end.
    void Kill();
    int port() const { return m_port; }
    pid_t pid() const { return m_pid; }
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(m_port); }

  private:
    bool StartOnce(std::string& error);

    std::filesystem::path m_dir;
    int m_port = 0;
    pid_t m_pid = -1;
    bool m_started = false;  // once: later starts keep the port
};

}  // namespace fs::testing
