/*
 * Starts the server binary with its stdout on a pipe, reads that pipe until the port is announced,
 * and later signals and reaps the process. m_buffered holds bytes read past the last line taken,
 * so Start, NextLine and RestOfOutput pass the stream on to each other without losing the overlap.
 * m_exited is set once waitpid has collected the child; from then on Signal and the destructor
 * leave the pid alone, since the system may give it to another process.
 */
#include "net/ChildServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

extern char** environ;

namespace fs::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as waiting forever; a deadline already past
// becomes a poll that returns at once.
int MillisLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

std::string ServerPath() {
    return FOURSETS_SERVER_PATH;
}

// Kills and reaps a child that WaitExit has not collected, so neither a running process nor a
// zombie is left behind.
ChildServer::~ChildServer() {
    if (m_pid > 0 && !m_exited) {
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    if (m_stdout >= 0)
        close(m_stdout);
}

bool ChildServer::Start(const std::vector<std::string>& args, std::string& error, double seconds) {
    int out[2];
    if (pipe(out) != 0) {
        error = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (m_withStderr)
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> all = m_launcher;
    all.insert(all.end(), {ServerPath(), "--port", "0"});
    all.insert(all.end(), args.begin(), args.end());
    // The pointers lead into the strings of `all`, so `all` must not change or go away before the
    // spawn call.
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The spawn functions return the error number instead of setting errno, hence strerror(rc)
    // below. A command without a slash is looked up in PATH.
    int rc = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of the write end, or read would not report end of file when
    // the child ends.
    close(out[1]);
    m_stdout = out[0];
    if (rc != 0) {
        error = std::string("cannot start the server: ") + std::strerror(rc);
        m_pid = -1;
        return false;
    }
    // One deadline covers the whole wait; lines that arrive in between do not extend it.
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    const std::string prefix = "listening on ";
    for (;;) {
        const std::size_t nl = m_buffered.find('\n');
        // Without stderr the first full line ends the loop whatever it says and is checked
        // afterwards. With stderr, lines lacking the prefix are moved to m_linesBefore.
        if (nl != std::string::npos && (!m_withStderr || m_buffered.rfind(prefix, 0) == 0))
            break;
        if (nl != std::string::npos) {
            m_linesBefore += m_buffered.substr(0, nl + 1);
            m_buffered.erase(0, nl + 1);
            continue;
        }
        pollfd pfd{m_stdout, POLLIN, 0};
        if (poll(&pfd, 1, MillisLeft(deadline)) <= 0) {
            error = "no listening line from the server" + LinesBeforeNote();
            return false;
        }
        char buf[256];
        ssize_t n = read(m_stdout, buf, sizeof buf);
        if (n <= 0) {
            error = "the server ended before listening" + LinesBeforeNote();
            return false;
        }
        m_buffered.append(buf, static_cast<std::size_t>(n));
    }
    std::size_t nl = m_buffered.find('\n');
    m_firstLine = m_buffered.substr(0, nl);
    m_buffered.erase(0, nl + 1);
    std::size_t colon = m_firstLine.rfind(':');
    if (m_firstLine.rfind(prefix, 0) != 0 || colon == std::string::npos) {
        error = "unexpected first line: " + m_firstLine;
        return false;
    }
    m_port = std::stoi(m_firstLine.substr(colon + 1));
    return true;
}

void ChildServer::Signal(int signal) {
    if (m_pid > 0 && !m_exited)
        kill(m_pid, signal);
}

std::optional<int> ChildServer::WaitExit(double seconds) {
    if (m_pid <= 0)
        return std::nullopt;
    int status = 0;
    // A pidfd turns readable when its process ends, which gives the wait a time limit that waitpid
    // lacks. After a timeout the child is not reaped, so the caller can wait again.
    int fd = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
    if (fd >= 0) {
        pollfd pfd{fd, POLLIN, 0};
        int ready = poll(&pfd, 1, static_cast<int>(seconds * 1000));
        close(fd);
        if (ready <= 0)
            return std::nullopt;
    }
    if (waitpid(m_pid, &status, 0) != m_pid)
        return std::nullopt;
    // Set before the status is examined, because a child ended by a signal has been reaped as
    // well, though the result is nullopt.
    m_exited = true;
    if (!WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status);
}

std::optional<std::string> ChildServer::NextLine(double seconds) {
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    const std::string prefix = "listening on ";
    for (;;) {
        const std::size_t nl = m_buffered.find('\n');
        if (nl != std::string::npos && (!m_withStderr || m_buffered.rfind(prefix, 0) == 0))
            break;
        if (nl != std::string::npos) {
            m_linesBefore += m_buffered.substr(0, nl + 1);
            m_buffered.erase(0, nl + 1);
            continue;
        }
        pollfd pfd{m_stdout, POLLIN, 0};
        if (poll(&pfd, 1, MillisLeft(deadline)) <= 0)
            return std::nullopt;
        char buf[256];
        ssize_t n = read(m_stdout, buf, sizeof buf);
        if (n <= 0)
            return std::nullopt;
        m_buffered.append(buf, static_cast<std::size_t>(n));
    }
    const std::size_t nl = m_buffered.find('\n');
    std::string line = m_buffered.substr(0, nl);
    m_buffered.erase(0, nl + 1);
    return line;
}

// Reads to end of file and so blocks while the write end is open elsewhere; call it once the
// server has ended.
std::string ChildServer::RestOfOutput() {
    std::string out = m_buffered;
    char buf[256];
    ssize_t n;
    while ((n = read(m_stdout, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    return out;
}

}  // namespace fs::testing
