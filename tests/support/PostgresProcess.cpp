/*
 * Runs a throwaway PostgreSQL server as a child process for tests. The constructor prepares a
 * temporary folder, the user to run as and a candidate port. Start then runs initdb once, launches
 * the server through Spawn and polls it until a connection succeeds, moving to another port when
 * the bind failed. Both programs write to one log in the folder, which Start quotes in its errors
 * and searches for the bind failure. m_pid is positive while there is a child still to be reaped,
 * and Start, Stop and the destructor go by it.
 */
#include "support/PostgresProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pqxx/pqxx>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/FreePort.h"

namespace fs::testing {

namespace {

// The binaries are called by full path, because execve does not search PATH.
constexpr const char* kBin = "/usr/lib/postgresql/15/bin/";

// Waits for the child's end; its exit status, or -1 when it did not exit normally.
int Reap(pid_t pid) {
    int status = 0;
    // A signal arriving in the parent can interrupt the wait with EINTR, so it is taken up again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that calls _exit(126) gives 126, and one killed by a signal gives -1, so a caller
    // testing for 0 sees both as failures.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

PostgresProcess::PostgresProcess(bool durable) : m_durable(durable) {
    // mkdtemp replaces the X's in place, hence the writable buffer, and makes the folder
    // accessible to its owner only. That is why it needs the chown below before another user can
    // work in it.
    std::string pattern = (std::filesystem::temp_directory_path() / "fs-pg-XXXXXX").string();
    if (const char* made = mkdtemp(pattern.data()))
        m_dir = made;
    if (geteuid() == 0) {
        const passwd* user = getpwnam("postgres");
        if (!user)
            user = getpwnam("nobody");
        if (user) {
            // The ids are copied out because getpwnam returns static storage that a later call may
            // overwrite.
            m_uid = user->pw_uid;
            m_gid = user->pw_gid;
            m_switchUser = true;
            if (chown(m_dir.c_str(), m_uid, m_gid) != 0)
                m_switchUser = false;  // Start reports what initdb says
        }
    }
    m_port = FreePort();
}

PostgresProcess::~PostgresProcess() {
    // The server must be gone before its folder is removed, as it would still be writing there.
    // The error_code overload reports a failed removal without throwing from the destructor.
    Stop();
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

pid_t PostgresProcess::Spawn(const std::vector<std::string>& args,
                             const std::filesystem::path& log) {
    // Everything the child needs is made before the fork: after it, only system calls.
    std::vector<std::string> copy = args;
    // The pointers lead into the strings of copy, which must stay unchanged and alive until
    // execve; the closing null marks the end of the list.
    std::vector<char*> argv;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string path = "PATH=/usr/bin:/bin", lang = "LC_ALL=C";
    // The child gets just these two variables, so PostgreSQL settings in the environment of the
    // test run do not reach it. The C locale keeps messages untranslated, which the search for
    // "could not bind" in Start relies on.
    char* envp[] = {path.data(), lang.data(), nullptr};
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0)
        return -1;
    if (m_switchUser && fchown(out, m_uid, m_gid) != 0) {
        close(out);
        return -1;
    }
    const std::string dir = m_dir.string();
    const pid_t pid = fork();
    if (pid == 0) {
        // Groups first, user last: once setuid has given up root, the process may no longer change
        // its groups.
        if (m_switchUser &&
            (setgroups(0, nullptr) != 0 || setgid(m_gid) != 0 || setuid(m_uid) != 0)) {
            _exit(126);
        }
        // The duplicates do not inherit O_CLOEXEC, so they survive execve while out itself is
        // closed by it.
        dup2(out, 1);
        dup2(out, 2);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        execve(argv[0], argv.data(), envp);
        // Reached only if execve failed. _exit skips the exit handlers and stdio buffers copied
        // from the parent, which would otherwise run or be flushed twice.
        _exit(127);
    }
    close(out);
    return pid;
}

std::string PostgresProcess::Log() const {
    std::ifstream in(m_dir / "postgres.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool PostgresProcess::Start(std::string& error) {
    if (m_pid > 0)
        return true;
    const std::filesystem::path data = m_dir / "data";
    const std::filesystem::path log = m_dir / "postgres.log";
    // initdb refuses a data folder that already has content, so a restart after Stop skips it and
    // finds the earlier databases.
    if (!m_made) {
        const pid_t init = Spawn({std::string(kBin) + "initdb", "-D", data.string(), "-U", "fs",
                                  "-A", "trust", "-E", "UTF8", "--locale=C", "--no-sync"},
                                 log);
        if (init < 0 || Reap(init) != 0) {
            error = "initdb failed:\n" + Log();
            return false;
        }
        m_made = true;
    }
    // A port taken by someone else between asking and binding: another one, a few times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Built anew on each attempt, since m_port may have changed.
        std::vector<std::string> args = {
            std::string(kBin) + "postgres", "-D", data.string(),        "-p",
            std::to_string(m_port),         "-k", m_dir.string(),       "-c",
            "listen_addresses=127.0.0.1",   "-c", "max_connections=40", "-c",
            "shared_buffers=16MB"};
        if (!m_durable) {
            for (const char* setting :
                 {"fsync=off", "synchronous_commit=off", "full_page_writes=off"}) {
                args.push_back("-c");
                args.push_back(setting);
            }
        }
        m_pid = Spawn(args, log);
        if (m_pid < 0) {
            error = "cannot start postgres";
            return false;
        }
        // Ready once it takes a connection; it may still be starting (or recovering) when
        // first asked. The deadline only ends a server that never comes up. It is asked on its
        // own socket in the folder: on the port, another server that won the port would
        // answer (ours then ends, "could not bind", before it makes that socket).
        const std::string own = "host='" + m_dir.string() + "' port=" + std::to_string(m_port) +
                                " user=fs dbname=postgres connect_timeout=5";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline) {
            try {
                // Success is the constructor not throwing; the connection closes again at once.
                pqxx::connection c(own);
                return true;
            } catch (const std::exception&) {
            }
            int status = 0;
            // WNOHANG returns 0 while the server runs. Its id means it has ended and is now
            // reaped, so m_pid is cleared to keep Stop from signalling an id the system may reuse.
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Still positive means the deadline passed with the server alive; otherwise it ended by
        // itself.
        if (m_pid > 0) {
            Stop();
            error = "postgres did not take connections:\n" + Log();
            return false;
        }
        if (Log().find("could not bind") == std::string::npos)
            break;
        m_port = FreePort();
    }
    error = "postgres ended at its start:\n" + Log();
    return false;
}

void PostgresProcess::Stop() {
    if (m_pid <= 0)
        return;
    // SIGTERM would instead let PostgreSQL wait for its clients to disconnect, and a test's open
    // connection could hold up Reap.
    kill(m_pid, SIGINT);
    Reap(m_pid);
    m_pid = -1;
}

bool PostgresProcess::CreateDatabase(const std::string& name, std::string& error) {
    try {
        pqxx::connection c(Uri("postgres"));
        // CREATE DATABASE cannot run inside a transaction block, so this uses pqxx's
        // nontransaction.
        pqxx::nontransaction n(c);
        n.exec("CREATE DATABASE " + n.quote_name(name));
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

std::string PostgresProcess::Uri(const std::string& database) const {
    // Holds the current port, so ask for it after Start, which may have changed m_port. The name
    // goes in without percent-encoding.
    return "postgresql://fs@127.0.0.1:" + std::to_string(m_port) + "/" + database;
}

}  // namespace fs::testing
