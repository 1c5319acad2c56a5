#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs::testing {

// A real PostgreSQL server of this machine (the Debian package's binaries), made by initdb in a
// folder of its own and run as a child on a free port of 127.0.0.1, for the user "fs" with trust
// authentication. PostgreSQL refuses to run as root: under root it runs as the unprivileged user
// "postgres" (or "nobody"), which owns the folder.
class PostgresProcess {
  public:
    // `durable`: commits wait for the disk as in production; otherwise fsync is off, which is
    // fit for tests only.
    explicit PostgresProcess(bool durable = false);
    ~PostgresProcess();
    PostgresProcess(const PostgresProcess&) = delete;
    PostgresProcess& operator=(const PostgresProcess&) = delete;

    // Starts it (the first time after initdb; again on the same port and data) and waits until
    // it accepts connections; false with `error` (and the server's log) when it cannot.
    bool Start(std::string& error);
    // Ends it (fast shutdown: its connections are cut) and waits for its end.
    void Stop();
    // Makes an empty database named `name` (letters, digits and '_'); false with `error`.
    bool CreateDatabase(const std::string& name, std::string& error);
    // The connection URI of a database of this server.
    std::string Uri(const std::string& database) const;
    int port() const { return m_port; }

  private:
    // Runs `argv` as the server's user with its output in `log`; the child's id, or -1.
    pid_t Spawn(const std::vector<std::string>& argv, const std::filesystem::path& log);
    std::string Log() const;

    bool m_durable;
    std::filesystem::path m_dir;
    bool m_made = false;  // initdb has run
    int m_port = 0;
    pid_t m_pid = -1;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_switchUser = false;
};

}  // namespace fs::testing
